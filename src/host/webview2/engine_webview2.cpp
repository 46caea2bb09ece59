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
#include "host/webview2/runtime_version_webview2.h"
#include "host/webview2/start_failure_webview2.h"
#include "host/webview2/window_texts_webview2.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {
namespace {

constexpr const wchar_t* kTaskWindowClass = L"QuarnHostTasks";
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kBacklogTimer = 1;
constexpr UINT_PTR kRestartTimer = 2;
// A browser that cannot be made again is asked this many times, this far apart (the
// runtime may be in the middle of an update).
constexpr int kRestartTries = 5;
constexpr UINT kRestartPauseMs = 2000;
// Tasks run per wake-up: a flood of events cannot hold the loop away from input and
// painting for long.
constexpr std::size_t kBatchSize = 64;

}  // namespace

WebView2Engine::WebView2Engine(RuntimeLoader loader, EngineOptions options)
    : handle_(std::make_shared<WebView2Engine*>(this)), loader_(std::move(loader)), options_(std::move(options)) {}

WebView2Engine::~WebView2Engine() {
  *handle_ = nullptr;
  destroy_windows();  // a window's destructor destroys its frame without reporting
  environment_.reset();
  HWND task_window;
  {
    std::lock_guard lock(tasks_lock_);
    task_window = std::exchange(task_window_, nullptr);
    tasks_.clear();
  }
  if (task_window) DestroyWindow(task_window);
  if (com_initialized_) CoUninitialize();
}

Status WebView2Engine::start(EngineHost& core) {
  attach(core);
  origin_ = core.origin();
  language_ = core.config().language;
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
  HWND task_window =
      CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
  if (!task_window) return failed("cannot create the host's message window");
  {
    std::lock_guard lock(tasks_lock_);
    task_window_ = task_window;
  }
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
  if (made) return failed(data_folder_failure_text(data_folder, made.message(), language_));
  keep_output_in_log_when_detached(data_folder);

  if (!loader_.create_environment) {
    auto loaded = load_runtime_loader();
    if (!loaded) return failed(loader_failure_text(loaded.error(), language_));
    loader_ = std::move(*loaded);
  }

  data_folder_ = data_folder;
  if (Status checked = check_runtime_version(); !checked) return failed(checked.error());

  // Shared with the completion handler, which may outlive this call (a loop ended by
  // WM_QUIT before the runtime answered).
  struct Created {
    bool completed = false;
    HRESULT result = E_FAIL;
    ComPtr<ICoreWebView2Environment> environment;
  };
  auto created = std::make_shared<Created>();
  HRESULT called = make_environment([created](HRESULT answer, ICoreWebView2Environment* environment) {
    created->result = answer;
    if (SUCCEEDED(answer)) created->environment = ComPtr<ICoreWebView2Environment>(environment);
    created->completed = true;
  });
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
      return failed(environment_failure_text(E_ACCESSDENIED, language_));
    return failed(environment_failure_text(FAILED(result) ? result : E_FAIL, language_));
  }
  return {};
}

Status WebView2Engine::check_runtime_version() {
  if (!loader_.available_version) return {};
  CoString version;
  HRESULT asked = loader_.available_version(version.put());
  if (asked == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return fail(environment_failure_text(asked, language_));
  if (FAILED(asked)) {
    // The environment's own answer tells what is wrong.
    log(LogLevel::Warn, "host", "the WebView2 runtime's version is unknown (error " + std::to_string(asked) + ")");
    return {};
  }
  std::string found = platform::to_utf8(version.get());
  log(LogLevel::Info, "host", "WebView2 runtime " + found);
  // An older runtime ignores the application's scheme: quarn://app/ would be an error page.
  if (!runtime_at_least(version.get(), kOldestRuntimeVersion))
    return fail(runtime_update_text(found, platform::to_utf8(kOldestRuntimeVersion), language_));
  return {};
}

HRESULT WebView2Engine::make_environment(std::function<void(HRESULT, ICoreWebView2Environment*)> made) {
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [made = std::move(made)](HRESULT answer, ICoreWebView2Environment* environment) -> HRESULT {
        made(answer, environment);
        return S_OK;
      });
  auto options = make_environment_options(L"quarn");
  return loader_.create_environment(data_folder_.c_str(), options.get(), handler.get());
}

void WebView2Engine::notice(const std::string& line) {
  log(LogLevel::Warn, "host", line);
  if (options_.notice) options_.notice(line);
}

void WebView2Engine::browser_process_exited() {
  if (restarting_) return;
  restarting_ = true;
  restart_tries_ = 0;
  // Every view is dead: their documents, listeners and script runs with them. The frames
  // stay, and a run in progress goes on in the backend.
  environment_.reset();
  for_each_window([](AppWindow& window) { window.lose_view(); });
  post([handle = handle_] {
    if (WebView2Engine* engine = *handle) engine->restart_browser();
  });
}

void WebView2Engine::restart_browser() {
  HRESULT called = make_environment([handle = handle_](HRESULT answer, ICoreWebView2Environment* environment) {
    if (WebView2Engine* engine = *handle) engine->browser_restarted(answer, environment);
  });
  if (FAILED(called)) browser_restarted(called, nullptr);
}

void WebView2Engine::browser_restarted(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) {
    log(LogLevel::Error, "host", "the WebView2 browser cannot be made again (error " + std::to_string(result) + ")");
    if (++restart_tries_ < kRestartTries) {
      SetTimer(task_window_, kRestartTimer, kRestartPauseMs, nullptr);
      return;
    }
    restarting_ = false;
    notice(browser_lost_notice(FAILED(result) ? result : E_FAIL, language_));
    for_each_window([result](AppWindow& window) { window.view_failed(FAILED(result) ? result : E_FAIL); });
    return;
  }
  environment_ = ComPtr<ICoreWebView2Environment>(environment);
  restarting_ = false;
  for_each_window([](AppWindow& window) { window.make_view(); });
  notice(browser_restarted_notice(language_));
}

void WebView2Engine::run() {
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The loop is idle (input handled, windows painted): go on with the tasks left over,
    // and with tasks whose wake-up message could not be posted.
    bool more;
    {
      std::lock_guard lock(tasks_lock_);
      more = std::exchange(backlog_, false) || (!wake_pending_ && !tasks_.empty());
      if (more) wake_pending_ = true;
    }
    if (more) {
      run_task_batch();
      continue;
    }
    WaitMessage();
  }
}

void WebView2Engine::quit() { PostQuitMessage(0); }

void WebView2Engine::post(std::function<void()> task) {
  std::lock_guard lock(tasks_lock_);
  tasks_.push_back(std::move(task));
  // One wake-up message at a time, not one per task. When it cannot be posted (a full
  // queue), the next post tries again and the idle loop finds the tasks.
  if (!wake_pending_ && task_window_) wake_pending_ = PostMessageW(task_window_, kWakeMessage, 0, 0) != FALSE;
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
  if (engine && message == WM_TIMER && wparam == kRestartTimer) {
    KillTimer(window, kRestartTimer);
    engine->restart_browser();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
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

}  // namespace quarn::host::webview2
