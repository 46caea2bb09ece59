// The Windows watcher of serial devices: its message-only window is there while it
// watches, says "look again" for a device's arrival and removal (and for nothing else),
// and is gone once the watcher is destroyed. Under Wine, as on Windows.
#include <windows.h>
// clang-format off
#include <dbt.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>

#include "platform/device_arrivals.h"

namespace quarn::platform {
namespace {

HWND arrivals_window() { return FindWindowExW(HWND_MESSAGE, nullptr, L"quarn-gui device arrivals", nullptr); }

TEST(DeviceArrivalsWindows, AnArrivalOrARemovalSaysLookAgain) {
  std::atomic<int> noticed{0};
  auto arrivals = watch_device_arrivals([&] { ++noticed; });
  ASSERT_NE(arrivals, nullptr) << "the COM port interface's notifications were refused";
  HWND window = arrivals_window();
  ASSERT_NE(window, nullptr);
  // Sent, so each is handled on the watcher's thread before the call returns.
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, 0);
  EXPECT_EQ(noticed.load(), 2);
  arrivals.reset();
  EXPECT_EQ(arrivals_window(), nullptr);
}

TEST(DeviceArrivalsWindows, AWatcherCanBeMadeAgainAfterTheFirstIsGone) {
  for (int round = 0; round < 3; ++round) {
    std::atomic<int> noticed{0};
    auto arrivals = watch_device_arrivals([&] { ++noticed; });
    ASSERT_NE(arrivals, nullptr) << "round " << round;
    SendMessageW(arrivals_window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(noticed.load(), 1) << "round " << round;
  }
}

}  // namespace
}  // namespace quarn::platform
