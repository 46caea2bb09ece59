#include "host/webview2/app_window_webview2.h"

#include <utility>

#include "base/diagnostic_logger.h"
#include "host/origin_policy.h"
#include "host/webview2/asset_scheme_webview2.h"
#include "host/webview2/bridge_script_webview2.h"
#include "host/webview2/engine_webview2.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {
namespace {

// Window sizes are logical (96 dpi) pixels; the frame is sized for its monitor's scale.
int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

DWORD frame_style(const WindowDescription& description) {
  if (!description.decorated) return WS_POPUP | WS_CLIPCHILDREN;
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (!description.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return style;
}

// The frame's outer size for a client area of the description's size at `dpi`.
SIZE outer_size(HWND frame, int width, int height, UINT dpi) {
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(frame, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(frame, GWL_EXSTYLE)), dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

AppWindow* AppWindow::find_window(const EngineHandle& handle, WindowId id) {
  return *handle ? (*handle)->window(id) : nullptr;
}

void AppWindow::register_class(HICON icon) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.hIcon = icon;
  window_class.hIconSm = icon;
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);  // fails harmlessly when already registered
}

AppWindow::AppWindow(WebView2Engine& engine, WindowId id, const WindowDescription& description, const std::string& uri)
    : engine_(engine),
      id_(id),
      label_(description.label),
      uri_(uri),
      min_width_(description.min_width),
      min_height_(description.min_height) {
  frame_ = CreateWindowExW(0, kClassName, platform::to_wide(description.title).c_str(), frame_style(description),
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                           GetModuleHandleW(nullptr), this);
  if (!frame_) {
    log(LogLevel::Error, "host", "cannot create the frame of window " + label_);
    return;
  }
  UINT dpi = GetDpiForWindow(frame_);
  SIZE size = outer_size(frame_, description.width, description.height, dpi);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0;
  int y = 0;
  if (description.centered) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(frame_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    x = area.left + ((area.right - area.left) - size.cx) / 2;
    y = area.top + ((area.bottom - area.top) - size.cy) / 2;
  } else {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(frame_, nullptr, x, y, size.cx, size.cy, flags);
  if (description.visible) {
    ShowWindow(frame_, description.focused ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    if (description.focused) SetForegroundWindow(frame_);
  }

  auto created = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [handle = engine_.handle(), id = id_](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        AppWindow* self = find_window(handle, id);
        if (!self) {
          if (controller) controller->Close();  // the window closed while the view was made
          return S_OK;
        }
        return self->controller_created(result, controller);
      });
  HRESULT started = engine_.environment()->CreateCoreWebView2Controller(frame_, created.get());
  if (FAILED(started)) controller_created(started, nullptr);
}

AppWindow::~AppWindow() {
  if (controller_) controller_->Close();
  if (frame_ && !destroyed_) {
    SetWindowLongPtrW(frame_, GWLP_USERDATA, 0);
    DestroyWindow(frame_);
  }
  finish_scripts();
}

HRESULT AppWindow::controller_created(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    log(LogLevel::Error, "host",
        "the web view of window " + label_ + " cannot be made (error " + std::to_string(result) + ")");
    finish_scripts();
    return S_OK;
  }
  controller_ = ComPtr<ICoreWebView2Controller>(controller);
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
    log(LogLevel::Error, "host", "the web view of window " + label_ + " has no page");
    return S_OK;
  }
  fit_view();
  attach_handlers();
  view_->AddScriptToExecuteOnDocumentCreated(bridge_script().c_str(), nullptr);
  view_->Navigate(platform::to_wide(uri_).c_str());
  ready_ = true;
  std::vector<std::function<void()>> waiting = std::move(waiting_);
  for (auto& call : waiting) call();
  return S_OK;
}

void AppWindow::attach_handlers() {
  // Each handler finds its window again by id: a handler may outlive the window, and the
  // engine.
  auto self = [handle = engine_.handle(), id = id_]() -> AppWindow* { return find_window(handle, id); };
  EventRegistrationToken token;

  view_->add_WebMessageReceived(make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
                                    IID_ICoreWebView2WebMessageReceivedEventHandler,
                                    [self](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                                      if (AppWindow* window = self()) window->message_received(args);
                                      return S_OK;
                                    })
                                    .get(),
                                &token);

  view_->add_NavigationStarting(make_callback<ICoreWebView2NavigationStartingEventHandler>(
                                    IID_ICoreWebView2NavigationStartingEventHandler,
                                    [self](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                                      AppWindow* window = self();
                                      CoString uri;
                                      args->get_Uri(uri.put());
                                      std::string address = platform::to_utf8(uri.get());
                                      if (window && is_navigation_allowed(address, window->engine_.origin()))
                                        return S_OK;
                                      log(LogLevel::Warn, "host", "navigation refused: " + address);
                                      return args->put_Cancel(TRUE);
                                    })
                                    .get(),
                                &token);

  view_->add_NewWindowRequested(make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
                                    IID_ICoreWebView2NewWindowRequestedEventHandler,
                                    [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                                      // Windows are created through the host only.
                                      CoString uri;
                                      args->get_Uri(uri.put());
                                      log(LogLevel::Warn, "host",
                                          "new window refused: " + platform::to_utf8(uri.get()));
                                      return args->put_Handled(TRUE);
                                    })
                                    .get(),
                                &token);

  view_->add_ContentLoading(make_callback<ICoreWebView2ContentLoadingEventHandler>(
                                IID_ICoreWebView2ContentLoadingEventHandler,
                                [self](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
                                  AppWindow* window = self();
                                  if (!window) return S_OK;
                                  // The old document, its listeners and its script runs are gone.
                                  window->finish_scripts();
                                  window->engine_.core().document_changed(window->id_);
                                  return S_OK;
                                })
                                .get(),
                            &token);

  view_->add_WindowCloseRequested(
      make_callback<ICoreWebView2WindowCloseRequestedEventHandler>(IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                                                   [self](ICoreWebView2*, IUnknown*) -> HRESULT {
                                                                     // window.close() in the page: closed from a later
                                                                     // turn, outside WebView2.
                                                                     if (AppWindow* window = self())
                                                                       window->close_soon();
                                                                     return S_OK;
                                                                   })
          .get(),
      &token);

  view_->add_ProcessFailed(make_callback<ICoreWebView2ProcessFailedEventHandler>(
                               IID_ICoreWebView2ProcessFailedEventHandler,
                               [self](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                                 AppWindow* window = self();
                                 if (!window) return S_OK;
                                 COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                                 args->get_ProcessFailedKind(&kind);
                                 log(LogLevel::Error, "host",
                                     "a WebView2 process of window " + window->label_ + " failed (kind " +
                                         std::to_string(static_cast<int>(kind)) + ")");
                                 if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                                   // Every view of the environment is dead: close the window rather than leave a
                                   // frame that shows nothing and answers nothing.
                                   window->close_soon();
                                 } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                                            kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
                                   // The document is gone, and with it every listener (a held close request among
                                   // them).
                                   window->finish_scripts();
                                   window->engine_.core().document_changed(window->id_);
                                 }
                                 return S_OK;
                               })
                               .get(),
                           &token);

  if (engine_.origin().rfind("quarn:", 0) == 0) {
    view_->AddWebResourceRequestedFilter(kAssetFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view_->add_WebResourceRequested(
        make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [handle = engine_.handle()](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
              WebView2Engine* engine = *handle;
              if (!engine) return E_ABORT;
              return answer_asset_request(engine->core().assets(), engine->environment(), args);
            })
            .get(),
        &token);
  }
}

void AppWindow::message_received(ICoreWebView2WebMessageReceivedEventArgs* args) {
  CoString source;
  CoString json;
  if (FAILED(args->get_Source(source.put())) || FAILED(args->get_WebMessageAsJson(json.put()))) return;
  auto message = read_page_message(platform::to_utf8(json.get()));
  if (!message) {
    log(LogLevel::Warn, "host", "a page message of window " + label_ + " is not the bridge's: ignored");
    return;
  }
  if (message->kind == PageMessage::Kind::ScriptDone) {
    script_finished(message->script);
    return;
  }
  engine_.core().page_envelope(id_, platform::to_utf8(source.get()), message->envelope);
}

void AppWindow::run_script(const std::string& body, std::function<void()> done) {
  std::uint64_t number = ++last_script_;
  scripts_[number] = std::move(done);
  when_ready([this, body, number] {
    if (!view_) {
      script_finished(number);
      return;
    }
    // ExecuteScript answers when the function has returned its promise, not when the
    // promise has settled: that is reported by the page's {scriptDone} message. A script
    // that cannot run at all finishes here.
    auto executed = make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
        IID_ICoreWebView2ExecuteScriptCompletedHandler,
        [handle = engine_.handle(), id = id_, number](HRESULT result, LPCWSTR) -> HRESULT {
          if (FAILED(result)) {
            if (AppWindow* window = find_window(handle, id)) window->script_finished(number);
          }
          return S_OK;
        });
    if (FAILED(view_->ExecuteScript(script_run(body, number).c_str(), executed.get()))) script_finished(number);
  });
}

void AppWindow::script_finished(std::uint64_t number) {
  auto found = scripts_.find(number);
  if (found == scripts_.end()) return;  // reported twice, or by a page that forged it
  std::function<void()> done = std::move(found->second);
  scripts_.erase(found);
  engine_.post(std::move(done));
}

void AppWindow::finish_scripts() {
  auto scripts = std::move(scripts_);
  scripts_.clear();
  for (auto& [number, done] : scripts) engine_.post(std::move(done));
}

void AppWindow::when_ready(std::function<void()> call) {
  if (ready_) {
    call();
  } else {
    waiting_.push_back(std::move(call));
  }
}

void AppWindow::show() { ShowWindow(frame_, SW_SHOW); }

void AppWindow::focus() {
  ShowWindow(frame_, SW_SHOW);
  SetForegroundWindow(frame_);
  when_ready([this] {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  });
}

void AppWindow::destroy() { DestroyWindow(frame_); }

void AppWindow::close_soon() {
  engine_.post([handle = engine_.handle(), id = id_] {
    if (AppWindow* window = find_window(handle, id)) window->destroy();
  });
}

void AppWindow::fit_view() {
  if (!controller_) return;
  RECT client{};
  GetClientRect(frame_, &client);
  controller_->put_Bounds(client);
}

LRESULT CALLBACK AppWindow::window_procedure(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<AppWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->frame_ = frame;
    SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<AppWindow*>(GetWindowLongPtrW(frame, GWLP_USERDATA));
  if (!window) return DefWindowProcW(frame, message, wparam, lparam);
  return window->handle(message, wparam, lparam);
}

LRESULT AppWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      fit_view();
      return 0;
    case WM_GETMINMAXINFO: {
      UINT dpi = GetDpiForWindow(frame_);
      if (min_width_ > 0 || min_height_ > 0) {
        SIZE least = outer_size(frame_, min_width_, min_height_, dpi);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize.x = least.cx;
        limits->ptMinTrackSize.y = least.cy;
      }
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(frame_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // The core reports the request to a listening page, which then decides.
      if (!engine_.core().close_requested(id_)) DestroyWindow(frame_);
      return 0;
    case WM_DESTROY: {
      destroyed_ = true;
      SetWindowLongPtrW(frame_, GWLP_USERDATA, 0);
      engine_.window_destroyed(id_);  // deletes this window
      return 0;
    }
    default:
      return DefWindowProcW(frame_, message, wparam, lparam);
  }
}

}  // namespace quarn::host::webview2
