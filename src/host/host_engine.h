#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "host/window_description.h"

namespace quarn::host {

class HostCore;

// Names one window for as long as it exists; never reused within a process.
using WindowId = std::uint64_t;

// The promise a page waits on for one message it posted. Answered at most once, on the
// UI thread; dropping it unanswered releases it (the page then waits for nothing more).
class PageReply {
 public:
  virtual ~PageReply() = default;
  virtual void resolve(const std::string& json_text) = 0;
  virtual void reject(const std::string& error) = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" matches every file
};

struct OpenDialogOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::string default_path;  // a folder to start in or a file to select; "" for none
};

struct SaveDialogOptions {
  std::string title;
  std::string suggested_name;  // "" for none
  std::vector<FileFilter> filters;
};

// The paths the user chose; none when the dialog was cancelled.
using DialogDone = std::function<void(std::vector<std::string> chosen)>;

struct Notification {
  std::string title;
  std::string body;
};

// What one web-view engine does for the engine-neutral HostCore, and nothing more. The
// core decides; the engine only carries out. Every call is made on the UI thread, except
// post(). An engine reports back through HostCore's "reported by the engine" calls.
class Engine {
 public:
  virtual ~Engine() = default;

  // Prepares the display, the web context, the custom scheme and the local store before
  // the first window. `core` hears the engine's reports from now on.
  virtual Status start(HostCore& core) = 0;
  // Runs the UI event loop until quit().
  virtual void run() = 0;
  virtual void quit() = 0;
  // Runs `task` on the UI thread soon, never inline. Callable from any thread.
  virtual void post(std::function<void()> task) = 0;

  // A top-level window `id` with a web view loading `uri`.
  virtual void create_view(WindowId id, const WindowDescription& description, const std::string& uri) = 0;
  // Runs `body` in the window's page as the body of an async function. `done` is called
  // once, on the UI thread and never inline, when the promise it returns has settled, or
  // when the script or the window has failed or gone. Once the page's document has been
  // replaced it may never come.
  virtual void run_script(WindowId id, const std::string& body, std::function<void()> done) = 0;
  virtual void show(WindowId id) = 0;
  virtual void focus(WindowId id) = 0;
  // Closes the window without a close request; the engine then reports window_closed.
  virtual void close(WindowId id) = 0;

  // Native dialogs, modal to `parent`, that do not block the event loop. `done` is called
  // once, on the UI thread.
  virtual void show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) = 0;
  virtual void show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) = 0;
  // A desktop notification under the application's identifier.
  virtual void show_notification(const Notification& notification) = 0;
};

}  // namespace quarn::host
