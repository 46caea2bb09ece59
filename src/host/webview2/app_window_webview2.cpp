#include "host/webview2/app_window_webview2.h"

#include <utility>

#include "base/diagnostic_logger.h"
#include "host/origin_policy.h"
#include "host/webview2/asset_scheme_webview2.h"
#include "host/webview2/bridge_script_webview2.h"
#include "host/webview2/engine_webview2.h"
#include "host/webview2/window_texts_webview2.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {
namespace {

// Window sizes are logical (96 dpi) pixels; the frame is sized for its monitor's scale.
int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

// An undecorated window is a bare popup, so `resizable` has no effect on it. A decorated one that
// cannot be resized loses its maximize box along with its sizing border, since maximizing would
// change its size too.
DWORD frame_style(const WindowDescription& description) {
  if (!description.decorated) return WS_POPUP | WS_CLIPCHILDREN;
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (!description.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return style;
}

// The frame's outer size for a client area of the description's size at `dpi`.
SIZE outer_size(HWND frame, int width, int height, UINT dpi) {
  // Only the client area is scaled here: a width of 800 at 144 dpi becomes 800 * 144 / 96 = 1200
  // pixels. The call below then adds borders and caption for the same dpi.
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(frame, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(frame, GWL_EXSTYLE)), dpi);
  // The adjusted rectangle starts left of and above zero, because the borders lie outside the
  // client area, so the size is the difference of the edges and not right and bottom alone.
  return {rect.right - rect.left, rect.bottom - rect.top};
}

constexpr UINT_PTR kNoChild = 0;
// Render process exits in a row, without a message of the page between them, that are
// still answered with a reload.
constexpr int kReloadsInARow = 3;

}  // namespace

// The engine's destructor sets the shared pointer to null before it drops its windows, so a late
// callback gets null here instead of reaching a dead engine.
AppWindow* AppWindow::find_window(const EngineHandle& handle, WindowId id) {
  return *handle ? (*handle)->window(id) : nullptr;
}

void AppWindow::register_class(HICON icon) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A system colour stands in for a brush as its index plus one, which keeps index zero apart from
  // a null brush.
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
      title_(description.title),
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
  make_view();
}

AppWindow::~AppWindow() {
  close_view();
  if (frame_ && !destroyed_) {
    SetWindowLongPtrW(frame_, GWLP_USERDATA, 0);
    DestroyWindow(frame_);
  }
  finish_scripts();
}

void AppWindow::make_view() {
  if (!frame_) return;
  ICoreWebView2Environment* environment = engine_.environment();
  if (!environment) return;  // the browser is being made again: make_view() comes once it is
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
  HRESULT started = environment->CreateCoreWebView2Controller(frame_, created.get());
  if (FAILED(started)) controller_created(started, nullptr);
}

HRESULT AppWindow::controller_created(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    // E_ABORT: the frame went first; the window is gone with it.
    if (result == E_ABORT && (destroyed_ || !IsWindow(frame_))) return S_OK;
    view_failed(FAILED(result) ? result : E_FAIL);
    return S_OK;
  }
  controller_ = ComPtr<ICoreWebView2Controller>(controller);
  if (failure_text_) DestroyWindow(std::exchange(failure_text_, nullptr));  // a view after all (a new browser)
  HRESULT viewed = controller_->get_CoreWebView2(view_.put());
  if (FAILED(viewed) || !view_) {
    view_failed(FAILED(viewed) ? viewed : E_NOINTERFACE);
    return S_OK;
  }
  turn_off_browser_defaults();
  fit_view();
  attach_handlers();
  // The first document may start only once the page transport is registered for it: the
  // registration completes later.
  auto added = make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [handle = engine_.handle(), id = id_, view = view_](HRESULT result, LPCWSTR) -> HRESULT {
        AppWindow* self = find_window(handle, id);
        if (self && self->view_.get() == view.get()) self->startup_script_added(result);
        return S_OK;
      });
  HRESULT adding = view_->AddScriptToExecuteOnDocumentCreated(bridge_script().c_str(), added.get());
  if (FAILED(adding)) startup_script_added(adding);
  return S_OK;
}

void AppWindow::startup_script_added(HRESULT result) {
  if (FAILED(result)) {
    view_failed(result);
    return;
  }
  view_->Navigate(platform::to_wide(uri_).c_str());
  ready_ = true;
  if (GetActiveWindow() == frame_ || GetFocus() == frame_) move_focus();  // the first show
  run_waiting();
}

void AppWindow::turn_off_browser_defaults() {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(settings.put())) || !settings) return;
  // A station's application: no developer tools (but for WebDriver), no browser menu,
  // and no browser keys (F5 and Ctrl+R would reload a running progress window, Ctrl+P
  // print); editing keys stay.
  settings->put_AreDevToolsEnabled(engine_.options().dev_tools ? TRUE : FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  if (auto keys = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
    keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
}

void AppWindow::view_failed(HRESULT result) {
  log(LogLevel::Error, "host",
      "the web view of window " + label_ + " cannot be made (error " + std::to_string(static_cast<long>(result)) +
          ")");
  close_view();
  finish_scripts();
  if (frame_ && !failure_text_) {
    RECT client{};
    GetClientRect(frame_, &client);
    failure_text_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_CENTER, 24, 24,
                                    client.right > 48 ? client.right - 48 : client.right, client.bottom,
                                    frame_, reinterpret_cast<HMENU>(kNoChild), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(failure_text_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  }
  if (failure_text_)
    SetWindowTextW(failure_text_, platform::to_wide(view_failed_text(result, engine_.language())).c_str());
  // Nothing waits for a view that will not come.
  ready_ = true;
  run_waiting();
}

void AppWindow::lose_view() {
  close_view();
  ready_ = false;
  unresponsive_reports_ = 0;
  finish_scripts();
  engine_.document_changed(id_);
}

void AppWindow::close_view() {
  view_.reset();
  if (ComPtr<ICoreWebView2Controller> controller = std::move(controller_)) controller->Close();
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
                                  window->page_answers();
                                  window->engine_.document_changed(window->id_);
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
                                 COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                                 args->get_ProcessFailedKind(&kind);
                                 if (AppWindow* window = self()) window->process_failed(kind);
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
              if (!engine || !engine->environment()) return E_ABORT;
              return answer_asset_request(engine->host().assets(), engine->environment(), args);
            })
            .get(),
        &token);
  }
}

void AppWindow::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // Reported every few seconds while the page is busy; the page lives on.
      page_unresponsive();
      return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      log(LogLevel::Error, "host", "the WebView2 browser process exited (window " + label_ + ")");
      engine_.browser_process_exited();
      return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: {
      log(LogLevel::Error, "host", "the page process of window " + label_ + " exited");
      // The document is gone, and with it every listener (a held close request among
      // them); the runtime shows its error page until the page is loaded again. A run
      // in progress goes on in the backend: the page comes back to it.
      finish_scripts();
      unresponsive_reports_ = 0;
      engine_.document_changed(id_);
      if (++crashes_ > kReloadsInARow) {
        engine_.notice(page_given_up_notice(title_, engine_.language()));
        return;
      }
      engine_.post([handle = engine_.handle(), id = id_] {
        AppWindow* window = find_window(handle, id);
        if (window && window->view_) window->view_->Reload();
      });
      engine_.notice(page_reloaded_notice(title_, engine_.language()));
      return;
    }
    default:
      // Frames, the GPU and utility processes: the runtime starts them again itself.
      log(LogLevel::Warn, "host",
          "a WebView2 process of window " + label_ + " failed (kind " + std::to_string(static_cast<int>(kind)) + ")");
      return;
  }
}

void AppWindow::page_unresponsive() {
  ++unresponsive_reports_;
  log(LogLevel::Warn, "host", "the page of window " + label_ + " is not responding");
  // The first report may be a page busy for a moment: only a page silent across two says
  // so, and is offered a reload. Nothing is torn down meanwhile.
  if (unresponsive_reports_ < 2) return;
  SetWindowTextW(frame_, platform::to_wide(not_responding_title(title_, engine_.language())).c_str());
  if (asking_ || declined_) return;
  asking_ = true;
  engine_.post([handle = engine_.handle(), id = id_] {
    if (AppWindow* window = find_window(handle, id)) window->ask_to_reload();
  });
}

void AppWindow::ask_to_reload() {
  if (unresponsive_reports_ < 2) {
    asking_ = false;
    return;
  }
  // The box runs its own modal loop: this window may be gone when it returns.
  EngineHandle handle = engine_.handle();
  WindowId id = id_;
  std::wstring question = platform::to_wide(not_responding_question(engine_.language()));
  int answer = MessageBoxW(frame_, question.c_str(), platform::to_wide(title_).c_str(), MB_YESNO | MB_ICONWARNING);
  AppWindow* self = find_window(handle, id);
  if (!self) return;
  self->asking_ = false;
  self->declined_ = answer != IDYES && self->unresponsive_reports_ >= 2;
  if (answer == IDYES && self->unresponsive_reports_ >= 2 && self->view_) {
    log(LogLevel::Info, "host", "the user reloads the page of window " + self->label_);
    self->view_->Reload();
    self->page_answers();
  }
}

// The page is alive again (it posted, or a new document started): the window says so.
void AppWindow::page_answers() {
  declined_ = false;
  if (unresponsive_reports_ == 0) return;
  bool marked = unresponsive_reports_ >= 2;
  unresponsive_reports_ = 0;
  if (!marked) return;
  SetWindowTextW(frame_, platform::to_wide(title_).c_str());
  if (!asking_) return;
  // Close the question: it has been answered by the page itself.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM frame) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(frame) && std::wstring(name) == L"#32770")
          PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(frame_));
}

void AppWindow::message_received(ICoreWebView2WebMessageReceivedEventArgs* args) {
  crashes_ = 0;
  page_answers();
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
  engine_.page_message(id_, platform::to_utf8(source.get()), message->envelope);
}

// Files `done` under a new number before the script can run, so that the page's report finds it.
// Numbers are not reused after a document change, so a late report from an old document cannot end
// a newer run.
void AppWindow::run_script(const std::string& body, std::function<void()> done) {
  std::uint64_t number = ++last_script_;
  scripts_[number] = std::move(done);
  // Capturing `this` is sound because the queue is a member: a call still waiting is destroyed
  // with the window.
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
    // If the call itself fails, the completion handler does not run, so the run is ended here.
    if (FAILED(view_->ExecuteScript(script_run(body, number).c_str(), executed.get()))) script_finished(number);
  });
}

// Posts `done` instead of calling it, so the caller's code runs from a later turn and not inside a
// WebView2 event. The entry leaves the map first, which limits each run to one report.
void AppWindow::script_finished(std::uint64_t number) {
  auto found = scripts_.find(number);
  if (found == scripts_.end()) return;  // reported twice, or by a page that forged it
  std::function<void()> done = std::move(found->second);
  scripts_.erase(found);
  engine_.post(std::move(done));
}

// Ends every open run at once, in the order of their numbers. With runs 4 and 5 open, 4 is posted
// first, and a later report for either finds nothing.
void AppWindow::finish_scripts() {
  auto scripts = std::move(scripts_);
  scripts_.clear();
  for (auto& [number, done] : scripts) engine_.post(std::move(done));
}

// Once the view is ready the call runs before this returns; until then it is queued, so callers
// cannot count on its effect straight away.
void AppWindow::when_ready(std::function<void()> call) {
  if (ready_) {
    call();
  } else {
    waiting_.push_back(std::move(call));
  }
}

void AppWindow::run_waiting() {
  std::vector<std::function<void()>> waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& call : waiting) call();
}

void AppWindow::show() { ShowWindow(frame_, SW_SHOW); }

void AppWindow::focus() {
  ShowWindow(frame_, SW_SHOW);
  SetForegroundWindow(frame_);
  when_ready([this] { move_focus(); });
}

void AppWindow::move_focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void AppWindow::destroy() {
  // The controller first, while its window is still the frame's child.
  close_view();
  DestroyWindow(frame_);
}

void AppWindow::close_soon() {
  // The window is looked up again when the task runs, so one that closed in the meantime, or was
  // asked to close twice, is simply not found.
  engine_.post([handle = engine_.handle(), id = id_] {
    if (AppWindow* window = find_window(handle, id)) window->destroy();
  });
}

void AppWindow::fit_view() {
  if (!controller_) return;
  if (IsIconic(frame_)) {
    // Minimized: hidden (the page may throttle), not sized to nothing.
    controller_->put_IsVisible(FALSE);
    return;
  }
  RECT client{};
  GetClientRect(frame_, &client);
  controller_->put_Bounds(client);
  controller_->put_IsVisible(TRUE);
}

LRESULT CALLBACK AppWindow::window_procedure(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<AppWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    // CreateWindowExW has not returned yet, but handle() already uses frame_ for the messages sent
    // during creation.
    window->frame_ = frame;
    SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<AppWindow*>(GetWindowLongPtrW(frame, GWLP_USERDATA));
  // Covers messages that come before WM_NCCREATE and those after WM_DESTROY, when the pointer is
  // unset or cleared.
  if (!window) return DefWindowProcW(frame, message, wparam, lparam);
  return window->handle(message, wparam, lparam);
}

LRESULT AppWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      fit_view();
      if (failure_text_) {
        RECT client{};
        GetClientRect(frame_, &client);
        MoveWindow(failure_text_, 24, 24, client.right > 48 ? client.right - 48 : client.right, client.bottom, TRUE);
      }
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      // Pop-ups of the page (a select's list) open where the frame now is.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return DefWindowProcW(frame_, message, wparam, lparam);
    case WM_ACTIVATE:
      // Alt+Tab, a click on the frame, a dialog closed: the keys go to the page, not to
      // the frame, which has nothing to type into.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam) && controller_) {
        move_focus();
        return 0;
      }
      return DefWindowProcW(frame_, message, wparam, lparam);
    case WM_SETFOCUS:
      move_focus();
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
      if (!engine_.close_requested(id_)) destroy();
      return 0;
    case WM_DESTROY: {
      destroyed_ = true;
      close_view();  // before the runtime's child window goes with the frame
      SetWindowLongPtrW(frame_, GWLP_USERDATA, 0);
      engine_.window_destroyed(id_);  // deletes this window
      return 0;
    }
    default:
      return DefWindowProcW(frame_, message, wparam, lparam);
  }
}

}  // namespace quarn::host::webview2
