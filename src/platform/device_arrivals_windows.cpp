/*
 * Receives COM port notifications in a message-only window and calls the callback from the thread
 * that runs it. start() launches that thread and blocks until the registration has succeeded or
 * failed, so the factory can answer null at once. Creation, message loop and cleanup all stay in
 * run(), because a window's messages go to the thread that created it and no other thread may
 * destroy it.
 */
#include <windows.h>
// clang-format off
#include <dbt.h>
// clang-format on

#include <thread>

#include "platform/device_arrivals.h"

namespace quarn::platform {
namespace {

// GUID_DEVINTERFACE_COMPORT, as ntddser.h defines it.
constexpr GUID kComPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};
constexpr wchar_t kWindowClass[] = L"quarn-gui device arrivals";

// A message-only window on a thread of its own, registered for the COM port interface's
// WM_DEVICECHANGE (arrival and removal).
class WindowArrivals final : public DeviceArrivals {
 public:
  explicit WindowArrivals(std::function<void()> changed) : changed_(std::move(changed)) {}
  ~WindowArrivals() override {
    // After a failed start() the thread is already joined and there is nothing to stop.
    if (thread_.joinable()) {
      // WM_QUIT makes GetMessageW return 0, which ends the loop in run() and leads to its cleanup.
      PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }

  bool start() {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready == nullptr) return false;
    thread_ = std::thread([this, ready] { run(ready); });
    // run() sets the event on success and failure alike. It writes thread_id_ and started_ before
    // that, so both can be read once the wait is over.
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    if (!started_) {
      // Needs no WM_QUIT: without a registration run() skips its message loop.
      thread_.join();
      return false;
    }
    return true;
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DEVICECHANGE && (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE)) {
      auto* self = reinterpret_cast<WindowArrivals*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      // The user data is zero until run() stores the object there, so messages sent while the
      // window is being created find no object to call.
      if (self != nullptr) self->changed_();
      return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void run(HANDLE ready) {
    thread_id_ = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue, for WM_QUIT
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &WindowArrivals::procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    RegisterClassW(&window_class);  // fails harmlessly when already registered
    HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  window_class.hInstance, nullptr);
    HDEVNOTIFY notify = nullptr;
    if (window != nullptr) {
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      DEV_BROADCAST_DEVICEINTERFACE_W filter{};
      filter.dbcc_size = sizeof filter;
      filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
      filter.dbcc_classguid = kComPortInterface;
      notify = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    started_ = notify != nullptr;
    // Comes after the thread's queue exists; PostThreadMessageW fails for a thread without one,
    // and the destructor's join would then wait for ever.
    SetEvent(ready);
    if (started_) {
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }
    // The registration names the window as its recipient, so it is ended before the window goes.
    if (notify != nullptr) UnregisterDeviceNotification(notify);
    if (window != nullptr) DestroyWindow(window);
  }

  std::function<void()> changed_;
  std::thread thread_;
  DWORD thread_id_ = 0;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<DeviceArrivals> watch_device_arrivals(std::function<void()> changed) {
  auto arrivals = std::make_unique<WindowArrivals>(std::move(changed));
  if (!arrivals->start()) return nullptr;
  return arrivals;
}

}  // namespace quarn::platform
