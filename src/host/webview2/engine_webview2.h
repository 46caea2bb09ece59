#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/host_engine.h"
#include "host/webview2/com_object.h"
#include "host/webview2/environment_factory_webview2.h"

namespace quarn::host::webview2 {

class AppWindow;
class WebView2Engine;

// What the runtime's handlers hold instead of the engine: it may call them after the
// engine is gone (a script's completion, a controller made late); then it is null.
using EngineHandle = std::shared_ptr<WebView2Engine*>;

// The engine on Windows: Win32 frames, each with a WebView2 controller, sharing one
// environment; the quarn:// scheme and the common item dialogs. The
// UI thread runs the Win32 message loop; post() wakes it through a message-only window.
class WebView2Engine final : public Engine {
 public:
  // `factory` creates the environment; none: the one of WebView2Loader.dll.
  explicit WebView2Engine(EnvironmentFactory factory = {});
  ~WebView2Engine() override;
  WebView2Engine(const WebView2Engine&) = delete;
  WebView2Engine& operator=(const WebView2Engine&) = delete;

  Status start(EngineHost& core) override;
  void run() override;
  void quit() override;
  void post(std::function<void()> task) override;

  void create_view(WindowId id, const WindowDescription& description, const std::string& uri) override;
  void run_script(WindowId id, const std::string& body, std::function<void()> done) override;
  void show(WindowId id) override;
  void focus(WindowId id) override;
  void close(WindowId id) override;

  void show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) override;
  void show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) override;

  // For the windows.
  const EngineHandle& handle() const { return handle_; }
  AppWindow* window(WindowId id) const;
  EngineHost& core() const { return *core_; }
  ICoreWebView2Environment* environment() const { return environment_.get(); }
  const std::string& origin() const { return origin_; }
  HICON icon() const { return icon_; }
  // The frame of a window, or nullptr (tests).
  HWND frame(WindowId id) const;
  // Called by a window from WM_DESTROY; deletes it.
  void window_destroyed(WindowId id);

 private:
  static LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  Status create_environment(const std::filesystem::path& data_folder);
  void run_task_batch();

  EngineHandle handle_;
  EnvironmentFactory factory_;
  EngineHost* core_ = nullptr;
  std::string origin_;
  bool com_initialized_ = false;
  HWND task_window_ = nullptr;
  HICON icon_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  std::map<WindowId, std::unique_ptr<AppWindow>> windows_;

  std::mutex tasks_lock_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;  // a wake-up message is posted or a batch is running
  bool backlog_ = false;       // tasks remain after a batch: run more once the loop is idle
};

}  // namespace quarn::host::webview2
