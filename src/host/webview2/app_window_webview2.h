#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/host_engine.h"
#include "host/webview2/com_object.h"
#include "host/webview2/engine_webview2.h"

namespace quarn::host::webview2 {

// One top-level frame with its WebView2 controller. The controller is made
// asynchronously: calls made before it exists wait in order and run when it does.
class AppWindow {
 public:
  static constexpr const wchar_t* kClassName = L"QuarnAppWindow";
  // Registers the frame's window class once per process.
  static void register_class(HICON icon);

  AppWindow(WebView2Engine& engine, WindowId id, const WindowDescription& description, const std::string& uri);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  HWND frame() const { return frame_; }
  void run_script(const std::string& body, std::function<void()> done);
  void show();
  void focus();
  void destroy();
  // Destroys the frame from a later turn of the loop, outside the runtime's event.
  void close_soon();

 private:
  // The window `id` of the engine behind `handle`, or null when either is gone.
  static AppWindow* find_window(const EngineHandle& handle, WindowId id);
  static LRESULT CALLBACK window_procedure(HWND frame, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* controller);
  void attach_handlers();
  void fit_view();
  void when_ready(std::function<void()> call);
  void message_received(ICoreWebView2WebMessageReceivedEventArgs* args);
  void script_finished(std::uint64_t number);
  void finish_scripts();

  WebView2Engine& engine_;
  WindowId id_;
  std::string label_;
  std::string uri_;
  int min_width_ = 0;
  int min_height_ = 0;
  HWND frame_ = nullptr;
  bool destroyed_ = false;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  bool ready_ = false;
  std::vector<std::function<void()>> waiting_;
  std::uint64_t last_script_ = 0;
  std::map<std::uint64_t, std::function<void()>> scripts_;
};

}  // namespace quarn::host::webview2
