// The benchmark's anchor window: one WebKitGTK view of the application's size showing a
// bare page, with the application's acceleration policy and cache model and nothing else.
//
//   bare-host PAGE.html [TOOL ARGS...]
//
// When the page says it is ready, the host starts TOOL (if given), reads its standard
// output on a thread of its own and hands the lines to the page as one script per idle
// turn of the main loop, the way the application's host delivers events, followed by
// "Process terminated, exit code: N". Every message the page posts to the "bench"
// handler is printed on standard output as one line. The host ends when its standard
// input ends.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/gtk/drawing_acceleration_gtk.h"

extern char** environ;

namespace {

WebKitWebView* view = nullptr;
std::vector<std::string> tool;

std::mutex lines_mutex;
std::vector<std::string> lines;
bool flush_scheduled = false;

void append_json_string(std::string& out, const std::string& text) {
  out.push_back('"');
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

gboolean flush_lines(gpointer) {
  std::vector<std::string> batch;
  {
    std::lock_guard lock(lines_mutex);
    batch.swap(lines);
    flush_scheduled = false;
  }
  std::string script = "window.__bench.deliver([";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i) script.push_back(',');
    append_json_string(script, batch[i]);
  }
  script += "]);";
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

void hand_over(std::vector<std::string>&& read) {
  std::lock_guard lock(lines_mutex);
  for (std::string& line : read) lines.push_back(std::move(line));
  if (!flush_scheduled) {
    flush_scheduled = true;
    g_idle_add(flush_lines, nullptr);
  }
}

void run_tool() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (std::string& arg : tool) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (failed != 0) {
    close(pipe_fds[0]);
    hand_over({"Process terminated, exit code: -1"});
    return;
  }
  std::thread([pid, fd = pipe_fds[0]] {
    char buffer[8192];
    std::string partial;
    for (;;) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      std::vector<std::string> read_lines;
      for (ssize_t i = 0; i < got; ++i) {
        partial.push_back(buffer[i]);
        if (buffer[i] == '\n') read_lines.push_back(std::move(partial)), partial.clear();
      }
      if (!read_lines.empty()) hand_over(std::move(read_lines));
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    hand_over({"Process terminated, exit code: " + std::to_string(code)});
  }).detach();
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("%s\n", text);
  std::fflush(stdout);
  if (std::strstr(text, "\"kind\":\"ready\"") && !tool.empty()) run_tool();
  g_free(text);
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
  char buffer[256];
  if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare-host PAGE.html [TOOL ARGS...]\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) tool.emplace_back(argv[i]);

  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(
      webkit_website_data_manager_new_ephemeral());
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), nullptr);
  view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  quarn::host::gtk::apply_drawing_acceleration(view);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  char* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  webkit_web_view_load_uri(view, uri);
  g_free(uri);
  gtk_widget_show_all(window);

  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  gtk_main();
  return 0;
}
