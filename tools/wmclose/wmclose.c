/* Test helper for the X11 desktop.
 *   wmclose TITLE    asks the top-level window titled TITLE to close, by sending it
 *                    WM_DELETE_WINDOW as a window manager's close button does; exit 1
 *                    when no such window exists.
 *   wmclose --list   prints "ID<TAB>WIDTHxHEIGHT<TAB>TITLE" for every mapped titled window.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The window's title: _NET_WM_NAME (UTF-8) when set, otherwise WM_NAME. Free with free(). */
static char *title_of(Display *display, Window window) {
  Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char *data = NULL;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                         &data) == Success &&
      data && type == utf8 && format == 8) {
    char *copy = strndup((const char *)data, count);
    XFree(data);
    return copy;
  }
  if (data) XFree(data);
  char *name = NULL;
  if (XFetchName(display, window, &name) && name) {
    char *copy = strdup(name);
    XFree(name);
    return copy;
  }
  return NULL;
}

typedef int (*visit_fn)(Display *, Window, const char *title, void *context);

/* Walks the window tree depth-first; stops when `visit` returns non-zero. */
static int walk(Display *display, Window window, visit_fn visit, void *context) {
  char *title = title_of(display, window);
  int stop = 0;
  if (title) {
    stop = visit(display, window, title, context);
    free(title);
  }
  if (stop) return stop;
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !stop; ++i) stop = walk(display, children[i], visit, context);
  if (children) XFree(children);
  return stop;
}

static int print_window(Display *display, Window window, const char *title, void *context) {
  (void)context;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return 0;
  printf("0x%lx\t%dx%d\t%s\n", (unsigned long)window, attributes.width, attributes.height, title);
  return 0;
}

static int close_window(Display *display, Window window, const char *title, void *context) {
  if (strcmp(title, (const char *)context) != 0) return 0;
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: wmclose TITLE | wmclose --list\n");
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "wmclose: cannot open the display\n");
    return 2;
  }
  int status = 0;
  if (strcmp(argv[1], "--list") == 0) {
    walk(display, DefaultRootWindow(display), print_window, NULL);
  } else if (!walk(display, DefaultRootWindow(display), close_window, argv[1])) {
    fprintf(stderr, "wmclose: no window titled \"%s\"\n", argv[1]);
    status = 1;
  }
  XFlush(display);
  XCloseDisplay(display);
  return status;
}
