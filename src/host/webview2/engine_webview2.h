#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/engine_base.h"
#include "host/webview2/app_window_webview2.h"
#include "host/webview2/com_object.h"
#include "host/webview2/environment_factory_webview2.h"

namespace quarn::host::webview2 {

class WebView2Engine;


// What differs between the application's builds and the tests.
struct EngineOptions {
  // The runtime's developer tools (the automation build: WebDriver speaks to them).
  bool dev_tools = false;
  // Tells the user in one line what the engine did on its own (a page reloaded after its
  // process failed, the browser restarted); none: the log only.
  std::function<void(const std::string& line)> notice;
};

// The engine on Windows: Win32 frames, each with a WebView2 controller, sharing one
// environment; the quarn:// scheme and the common item dialogs. The
// UI thread runs the Win32 message loop; post() wakes it through a message-only window.
class WebView2Engine final : public EngineBase<WebView2Engine, AppWindow> {
 public:
  // `loader` makes the environment; none: WebView2Loader.dll's.
  explicit WebView2Engine(RuntimeLoader loader = {}, EngineOptions options = {});
  ~WebView2Engine() override;
  WebView2Engine(const WebView2Engine&) = delete;
  WebView2Engine& operator=(const WebView2Engine&) = delete;

  Status start(EngineHost& core) override;
  void run() override;
  void quit() override;
  void post(std::function<void()> task) override;

  void show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) override;
  void show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) override;

  // For the windows.
  const EngineHandle& handle() const { return handle_; }
  const EngineOptions& options() const { return options_; }
  // The interface language stored when the engine started, for the engine's own texts.
  const std::string& language() const { return language_; }
  // Logs `line` and tells the user.
  void notice(const std::string& line);
  // A window heard that the browser process exited: every view is dead. The engine makes
  // a new environment and a new view in every frame (once, however many windows heard it).
  void browser_process_exited();
  ICoreWebView2Environment* environment() const { return environment_.get(); }
  const std::string& origin() const { return origin_; }
  HICON icon() const { return icon_; }
  // The frame of a window, or nullptr (tests).
  HWND frame(WindowId id) const;

 private:
  static LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  Status check_runtime_version();
  // Asks the loader for an environment; `made` hears its answer on this thread.
  HRESULT make_environment(std::function<void(HRESULT, ICoreWebView2Environment*)> made);
  void restart_browser();
  void browser_restarted(HRESULT result, ICoreWebView2Environment* environment);
  void run_task_batch();

  EngineHandle handle_;
  RuntimeLoader loader_;
  EngineOptions options_;
  std::string origin_;
  std::string language_ = "en";
  std::filesystem::path data_folder_;
  bool com_initialized_ = false;
  bool restarting_ = false;  // the browser process exited; a new environment is on its way
  int restart_tries_ = 0;
  HWND task_window_ = nullptr;
  HICON icon_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;

  std::mutex tasks_lock_;  // tasks_, the flags below and task_window_ (post() reads it anywhere)
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;  // a wake-up message is posted or a batch is running
  bool backlog_ = false;       // tasks remain after a batch: run more once the loop is idle
};

}  // namespace quarn::host::webview2
