#include "host/webview2/engine_webview2.h"

#include <system_error>
#include <utility>
#include <vector>

#include "host/asset_catalog.h"
#include "base/diagnostic_logger.h"
#include "host/webview2/app_window_webview2.h"
#include "host/webview2/application_icon_webview2.h"
#include "host/webview2/environment_options_webview2.h"
#include "host/webview2/file_dialogs_webview2.h"
#include "host/webview2/gui_log_webview2.h"
#include "host/webview2/start_failure_webview2.h"

namespace quarn::host::webview2 {
namespace {

constexpr const wchar_t* kTaskWindowClass = L"QuarnHostTasks";
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kBacklogTimer = 1;
// Tasks run per wake-up: a flood of events cannot hold the loop away from input and
// painting for long.
constexpr std::size_t kBatchSize = 64;

}  // namespace

WebView2Engine::WebView2Engine(EnvironmentFactory factory)
    : handle_(std::make_shared<WebView2Engine*>(this)), factory_(std::move(factory)) {}

WebView2Engine::~WebView2Engine() {
  *handle_ = nullptr;
  windows_.clear();  // a window's destructor destroys its frame without reporting
  environment_.reset();
  if (task_window_) DestroyWindow(task_window_);
  {
    std::lock_guard lock(tasks_lock_);
    tasks_.clear();
  }
  if (com_initialized_) CoUninitialize();
}

Status WebView2Engine::start(EngineHost& core) {
  core_ = &core;
  origin_ = core.origin();
  const std::string& language = core.config().language;
  auto failed = [](const std::string& text) -> Status {
    report_start_failure(text);
    return fail(text);
  };

  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  com_initialized_ = SUCCEEDED(com);
  // Also declared in the manifest; this covers a build without it. Sizes stay logical.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  WNDCLASSEXW task_class{};
  task_class.cbSize = sizeof task_class;
  task_class.lpfnWndProc = task_window_procedure;
  task_class.hInstance = GetModuleHandleW(nullptr);
  task_class.lpszClassName = kTaskWindowClass;
  RegisterClassExW(&task_class);
  task_window_ =
      CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
  if (!task_window_) return failed("cannot create the host's message window");
  icon_ = application_icon();
  AppWindow::register_class(icon_);

  // The runtime keeps its profile (the pages' local store among it) in a per-user folder:
  // the application's own folder may not be writable.
  std::filesystem::path data_folder;
  if (core.config().storage_directory) {
    data_folder = *core.config().storage_directory;
  } else {
    log(LogLevel::Warn, "host", "no per-user data folder: the web view's profile goes to the temporary folder");
    std::error_code ignored;
    data_folder = std::filesystem::temp_directory_path(ignored) / (core.config().identifier + ".webview2");
  }
  std::error_code made;
  std::filesystem::create_directories(data_folder, made);
  if (made) return failed(data_folder_failure_text(data_folder, made.message(), language));
  keep_output_in_log_when_detached(data_folder);

  if (!factory_) {
    auto loaded = load_environment_factory();
    if (!loaded) return failed(loader_failure_text(loaded.error(), language));
    factory_ = std::move(*loaded);
  }

  // Shared with the completion handler, which may outlive this call (a loop ended by
  // WM_QUIT before the runtime answered).
  struct Created {
    bool completed = false;
    HRESULT result = E_FAIL;
    ComPtr<ICoreWebView2Environment> environment;
  };
  auto created = std::make_shared<Created>();
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [created](HRESULT answer, ICoreWebView2Environment* environment) -> HRESULT {
        created->result = answer;
        if (SUCCEEDED(answer)) created->environment = ComPtr<ICoreWebView2Environment>(environment);
        created->completed = true;
        return S_OK;
      });
  auto options = make_environment_options(L"quarn");
  HRESULT called = factory_(data_folder.c_str(), options.get(), handler.get());
  if (FAILED(called)) {
    created->result = called;
  } else {
    // The environment is made asynchronously on this thread: pump messages until it is.
    MSG message;
    while (!created->completed && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  HRESULT result = created->result;
  environment_ = created->environment;
  if (FAILED(result) || !environment_) {
    if (result == E_ACCESSDENIED || result == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
      return failed(environment_failure_text(E_ACCESSDENIED, language));
    return failed(environment_failure_text(FAILED(result) ? result : E_FAIL, language));
  }
  return {};
}

void WebView2Engine::run() {
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The loop is idle (input handled, windows painted): go on with the tasks left over.
    bool more;
    {
      std::lock_guard lock(tasks_lock_);
      more = std::exchange(backlog_, false);
    }
    if (more) {
      PostMessageW(task_window_, kWakeMessage, 0, 0);
      continue;
    }
    WaitMessage();
  }
}

void WebView2Engine::quit() { PostQuitMessage(0); }

void WebView2Engine::post(std::function<void()> task) {
  std::lock_guard lock(tasks_lock_);
  tasks_.push_back(std::move(task));
  // One wake-up message at a time, not one per task.
  if (!wake_pending_ && task_window_) {
    wake_pending_ = true;
    PostMessageW(task_window_, kWakeMessage, 0, 0);
  }
}

void WebView2Engine::run_task_batch() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(tasks_lock_);
    while (!tasks_.empty() && batch.size() < kBatchSize) {
      batch.push_back(std::move(tasks_.front()));
      tasks_.pop_front();
    }
    if (tasks_.empty()) {
      wake_pending_ = false;
    } else {
      // More wait: the main loop posts the next wake-up once it is idle; the timer (which
      // comes after input and painting) covers modal loops such as a dialog's.
      backlog_ = true;
      SetTimer(task_window_, kBacklogTimer, USER_TIMER_MINIMUM, nullptr);
    }
  }
  for (auto& task : batch) task();
}

LRESULT CALLBACK WebView2Engine::task_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* engine = reinterpret_cast<WebView2Engine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (engine && message == kWakeMessage) {
    engine->run_task_batch();
    return 0;
  }
  if (engine && message == WM_TIMER && wparam == kBacklogTimer) {
    KillTimer(window, kBacklogTimer);
    bool more;
    {
      std::lock_guard lock(engine->tasks_lock_);
      more = std::exchange(engine->backlog_, false);
    }
    if (more) engine->run_task_batch();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void WebView2Engine::create_view(WindowId id, const WindowDescription& description, const std::string& uri) {
  windows_[id] = std::make_unique<AppWindow>(*this, id, description, uri);
}

void WebView2Engine::run_script(WindowId id, const std::string& body, std::function<void()> done) {
  if (AppWindow* found = window(id)) {
    found->run_script(body, std::move(done));
  } else {
    post(std::move(done));
  }
}

void WebView2Engine::show(WindowId id) {
  if (AppWindow* found = window(id)) found->show();
}

void WebView2Engine::focus(WindowId id) {
  if (AppWindow* found = window(id)) found->focus();
}

void WebView2Engine::close(WindowId id) {
  if (AppWindow* found = window(id)) found->destroy();
}

// The core asks from a posted task, never inside a WebView2 event: the dialog's modal
// loop may run here.
void WebView2Engine::show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) {
  run_open_dialog(frame(parent), options, done);
}

void WebView2Engine::show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) {
  run_save_dialog(frame(parent), options, done);
}

HWND WebView2Engine::frame(WindowId id) const {
  AppWindow* found = window(id);
  return found ? found->frame() : nullptr;
}

void WebView2Engine::window_destroyed(WindowId id) {
  auto found = windows_.find(id);
  if (found == windows_.end()) return;
  std::unique_ptr<AppWindow> gone = std::move(found->second);
  windows_.erase(found);
  gone.reset();
  core_->window_closed(id);
}

AppWindow* WebView2Engine::window(WindowId id) const {
  auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : found->second.get();
}

}  // namespace quarn::host::webview2
