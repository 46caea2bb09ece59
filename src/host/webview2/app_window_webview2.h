#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_engine.h"
#include "host/webview2/com_object.h"

namespace quarn::host::webview2 {

class WebView2Engine;
// What the runtime's handlers hold instead of the engine: it may call them after the
// engine is gone (a script's completion, a controller made late); then it is null.
using EngineHandle = std::shared_ptr<WebView2Engine*>;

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
  // Closes the controller, then destroys the frame.
  void destroy();
  // Destroys the frame from a later turn of the loop, outside the runtime's event.
  void close_soon();

  // The browser process is gone: the view with it. Calls wait again until make_view().
  void lose_view();
  // A web view for the frame from the engine's environment (again, after lose_view()).
  void make_view();
  // No view can be had (`result`): the frame says so, and calls finish at once.
  void view_failed(HRESULT result);

 private:
  // The window `id` of the engine behind `handle`, or null when either is gone.
  static AppWindow* find_window(const EngineHandle& handle, WindowId id);
  static LRESULT CALLBACK window_procedure(HWND frame, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* controller);
  void startup_script_added(HRESULT result);
  void turn_off_browser_defaults();
  void attach_handlers();
  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  void page_unresponsive();
  void page_answers();
  void ask_to_reload();
  void close_view();
  void move_focus();
  void fit_view();
  void when_ready(std::function<void()> call);
  void run_waiting();
  void message_received(ICoreWebView2WebMessageReceivedEventArgs* args);
  void script_finished(std::uint64_t number);
  void finish_scripts();

  WebView2Engine& engine_;
  WindowId id_;
  std::string label_;
  std::string title_;
  std::string uri_;
  int min_width_ = 0;
  int min_height_ = 0;
  HWND frame_ = nullptr;
  bool destroyed_ = false;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  bool ready_ = false;
  HWND failure_text_ = nullptr;  // the frame's text when no view can be had
  std::vector<std::function<void()>> waiting_;
  // Reports of "unresponsive" since the page last posted anything; the title says so,
  // and the user is asked to reload, from the second.
  int unresponsive_reports_ = 0;
  bool asking_ = false;
  bool declined_ = false;  // the user chose to wait: not asked again until the page answers
  // Render process exits with no message from the page in between: reloading stops at a
  // few, so a page that kills its process at once does not loop.
  int crashes_ = 0;
  std::uint64_t last_script_ = 0;
  std::map<std::uint64_t, std::function<void()>> scripts_;
};

}  // namespace quarn::host::webview2
