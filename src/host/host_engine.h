#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.h"
#include "host/host_config.h"
#include "host/window_description.h"

namespace quarn::host {

class AssetCatalog;

// Names one window for as long as it exists; never reused within a process.
using WindowId = std::uint64_t;

// The options of a dialog come with the shared rules applied (dialog_rules.h).
struct FileFilter {
  std::string name;                     // never empty
  std::vector<std::string> extensions;  // without the dot, at least one; {"*"}: every file
};

struct OpenDialogOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::string start_folder;  // an existing folder to start in; "" for the engine's default
  std::string start_file;    // a file in start_folder to select; "" for none
};

struct SaveDialogOptions {
  std::string title;
  std::string suggested_name;  // "" for none
  std::vector<FileFilter> filters;
  std::string default_extension;  // added to a name typed without one; "" for none
};

// The paths the user chose; none when the dialog was cancelled.
using DialogDone = std::function<void(std::vector<std::string> chosen)>;

// All an engine may call of the core (HostCore implements it): what it reports, and what
// it reads. UI thread only.
class EngineHost {
 public:
  // A message the page at `page_uri` in `window` sent through the page transport
  // (page_transport.h), as the engine's channel carried it: "<document>:<id>:<JSON text>"
  // ("" when the engine could not convert it). The core checks the origin and answers
  // with an envelope in a later delivery script of the window; a message without its
  // document and id is dropped.
  virtual void page_envelope(WindowId window, std::string_view page_uri, std::string_view message) = 0;
  // The frame's close button: true when the page listens for its close request, which is
  // then reported to it and the window stays; false when the engine closes the window.
  virtual bool close_requested(WindowId window) = 0;
  // The window's document was replaced or is gone: it listens for nothing any more. A
  // new document's own messages may come before this report (they name their document):
  // then it changes nothing.
  virtual void document_changed(WindowId window) = 0;
  // The window no longer exists: its pending answers are dropped.
  virtual void window_closed(WindowId window) = 0;

  virtual const HostConfig& config() const = 0;
  // The interface documents, for the engine's application scheme (asset_response.h).
  virtual const AssetCatalog& assets() const = 0;
  // "quarn://app" (or the development server's): pages elsewhere get no bridge.
  virtual const std::string& origin() const = 0;

 protected:
  ~EngineHost() = default;
};

// What one web-view engine does for the engine-neutral HostCore, and nothing more. The
// core decides; the engine only carries out. An engine reports back through the
// EngineHost it is started with.
//
// The contract every engine keeps:
// - Threads: every call is made on the UI thread, except post().
// - post() never blocks and never runs the task inline, also when called on the UI
//   thread. It is called with the outbox's lock held (outbox.h): it must not call into
//   the core, wait for the UI thread, or take a lock the UI thread may hold while it
//   posts. Tasks run in the order posted, below the engine's own work (input, drawing,
//   the page's messages and script results), so a busy host never keeps a window from
//   drawing.
// - Windows: create_view() may complete later (a web view made asynchronously). Calls
//   for that window made meanwhile (run_script, show, focus, close) are queued by the
//   engine and carried out in order once the view exists; a run_script whose window
//   never comes still calls its `done`. Sizes in a WindowDescription are logical pixels
//   (96 dpi): the engine scales them to the monitor the window is on.
// - Order: scripts of one window run in the order given. Messages are one-way
//   (EngineHost::page_envelope): the core puts their answers into the delivery scripts
//   (event_script.h), so an answer keeps its order with the events.
// - Documents: document_changed() is reported when a new document starts in the window
//   and when the page's process is gone; the page transport (page_transport.h) is in
//   every document before the interface's scripts run. The report need not come before
//   the new document's first message: each message names its document, and the core
//   takes a new one as the change.
// - Dialogs: show_open_dialog() and show_save_dialog() are always called from a posted
//   task, never inside a page-message handler or any other engine callback, so an engine
//   may run a modal loop there (a modal dialog inside a WebView2 event handler is not
//   supported).
class Engine {
 public:
  virtual ~Engine() = default;

  // Prepares the display, the web context, the custom scheme and the local store before
  // the first window. `host` hears the engine's reports from now on; a failure when the
  // host cannot start (its text is shown to the user).
  virtual Status start(EngineHost& host) = 0;
  // Runs the UI event loop until quit().
  virtual void run() = 0;
  virtual void quit() = 0;
  // Runs `task` on the UI thread soon, never inline. Callable from any thread.
  virtual void post(std::function<void()> task) = 0;

  // A top-level window `id` with a web view loading `uri`, the page transport in every
  // document.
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

  // Native dialogs, modal to `parent`, that do not block posted tasks. `done` is called
  // once, on the UI thread, with the paths chosen (none: cancelled).
  virtual void show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) = 0;
  virtual void show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) = 0;
};

}  // namespace quarn::host
