// The tray notifier against a stand-in for the shell's Shell_NotifyIconW, with its real
// thread and window: the shell that refuses once, that restarts (Explorer) and forgets
// the icon, and that is slow to answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/webview2/notifications_webview2.h"

namespace quarn::host::webview2 {
namespace {

class FakeShell {
 public:
  ShellNotify function() {
    return [this](DWORD message, NOTIFYICONDATAW* data) { return call(message, data); };
  }

  // Explorer ended and started again: the notification area is empty, and the shell
  // tells every top-level window.
  void restarts() {
    {
      std::lock_guard lock(lock_);
      icons_.clear();
    }
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  }
  void refuse_next(int calls) {
    std::lock_guard lock(lock_);
    refusals_ = calls;
  }
  void hold() {
    std::lock_guard lock(lock_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(lock_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // Waits (bounded) until `done` holds.
  bool wait_for(const std::function<bool()>& done) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done(); });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::set<HWND> icons_;
  std::vector<std::wstring> balloons_;  // shown, in order
  bool held_ = false;
  bool calling_ = false;
  int refusals_ = 0;

 private:
  BOOL call(DWORD message, NOTIFYICONDATAW* data) {
    std::unique_lock lock(lock_);
    calling_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !held_; });
    calling_ = false;
    BOOL answer = refusals_ > 0 ? (--refusals_, FALSE) : call_shell(message, data);
    changed_.notify_all();
    return answer;
  }
  BOOL call_shell(DWORD message, NOTIFYICONDATAW* data) {
    switch (message) {
      case NIM_ADD:
        return icons_.insert(data->hWnd).second;
      case NIM_MODIFY:
        if (!icons_.count(data->hWnd)) return FALSE;
        if (data->uFlags & NIF_INFO) balloons_.push_back(data->szInfo);
        return TRUE;
      case NIM_DELETE:
        return icons_.erase(data->hWnd) > 0;
      default:
        return FALSE;
    }
  }
};

Notification note(const std::string& body) { return Notification{"Quarn", body}; }

TEST(TrayNotifications, ComeBackAfterTheShellFailed) {
  struct Case {
    const char* name;
    std::function<void(FakeShell&)> fault;  // between the first and the second notification
  };
  const Case cases[] = {
      {"the shell refused once", [](FakeShell& shell) { shell.refuse_next(2); }},
      {"Explorer started again", [](FakeShell& shell) { shell.restarts(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShell shell;
    TrayNotifications tray("Quarn", shell.function());
    tray.show(note("first"));
    ASSERT_TRUE(shell.wait_for([&] { return shell.balloons_.size() == 1; }));
    c.fault(shell);
    if (std::string(c.name) == "the shell refused once") {
      tray.show(note("refused"));
      ASSERT_TRUE(shell.wait_for([&] { return shell.refusals_ == 0; }));
    } else {
      // The icon is back before anything more is shown: TaskbarCreated reached its owner.
      EXPECT_TRUE(shell.wait_for([&] { return !shell.icons_.empty(); })) << "TaskbarCreated never arrived";
    }
    tray.show(note("after"));
    EXPECT_TRUE(shell.wait_for([&] { return !shell.balloons_.empty() && shell.balloons_.back() == L"after"; }))
        << "notifications stayed off";
  }
}

TEST(TrayNotifications, ASlowShellDoesNotHoldTheCaller) {
  FakeShell shell;
  shell.hold();
  std::atomic<bool> returned{false};
  {
    TrayNotifications tray("Quarn", shell.function());
    tray.show(note("one"));
    ASSERT_TRUE(shell.wait_for([&] { return shell.calling_; })) << "the shell was never called";
    tray.show(note("two"));
    returned = true;  // while the shell still holds its first call
    EXPECT_TRUE(shell.held_);
    shell.release();
    EXPECT_TRUE(shell.wait_for([&] { return shell.balloons_.size() == 2; }));
  }
  EXPECT_TRUE(returned);
  EXPECT_TRUE(shell.icons_.empty()) << "the icon is removed with the notifier";
}

}  // namespace
}  // namespace quarn::host::webview2
