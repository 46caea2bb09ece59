// The serial-port watch behind its one seam, the port list (no USB serial device can be
// plugged in here); on Linux the real udev monitor is started and stopped as well.
#include "devices/port_watch.h"

#include <gtest/gtest.h>

#include <atomic>

namespace quarn {
namespace {

using namespace std::chrono_literals;
using Ports = std::vector<std::string>;

// A port list that the test changes, and the lists the watch reported.
struct Seam {
  std::mutex mutex;
  std::condition_variable reported_cv;
  Ports present;
  bool failing = false;
  std::vector<Ports> reported;
  std::vector<int> reads_at_report;  // how many reads there had been at each report
  std::atomic<int> reads{0};

  PortWatch::Lister lister() {
    return [this]() -> Result<Ports> {
      ++reads;
      std::lock_guard lock(mutex);
      if (failing) return fail("the enumerator failed");
      return present;
    };
  }
  PortWatch::Changed changed() {
    return [this](const Ports& ports) {
      std::lock_guard lock(mutex);
      reported.push_back(ports);
      reads_at_report.push_back(reads);
      reported_cv.notify_all();
    };
  }
  void set(Ports ports, bool fail_listing = false) {
    std::lock_guard lock(mutex);
    present = std::move(ports);
    failing = fail_listing;
  }
  bool wait_for_reports(std::size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex);
    return reported_cv.wait_for(lock, limit, [&] { return reported.size() >= count; });
  }
  std::vector<Ports> taken() {
    std::lock_guard lock(mutex);
    return reported;
  }
};

TEST(PortWatch, ReportsTheFirstListAndEachChangeOnce) {
  Seam seam;
  seam.set({"/dev/ttyUSB0"});
  PortWatch watch(seam.lister(), seam.changed(), false);
  ASSERT_TRUE(seam.wait_for_reports(1));
  seam.set({"/dev/ttyUSB0", "/dev/ttyUSB1"});  // plugged in
  ASSERT_TRUE(seam.wait_for_reports(2));
  seam.set({"/dev/ttyUSB1"});  // the first one pulled
  ASSERT_TRUE(seam.wait_for_reports(3));
  std::this_thread::sleep_for(PortWatch::kPollWithoutNotices * 3);  // nothing changes: nothing reported
  EXPECT_EQ(seam.taken(), (std::vector<Ports>{{"/dev/ttyUSB0"}, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, {"/dev/ttyUSB1"}}));
}

TEST(PortWatch, AFailedListingKeepsTheLastList) {
  Seam seam;
  seam.set({"COM3"});
  PortWatch watch(seam.lister(), seam.changed(), false);
  ASSERT_TRUE(seam.wait_for_reports(1));
  seam.set({}, true);
  const int reads = seam.reads;
  while (seam.reads < reads + 2) std::this_thread::sleep_for(10ms);
  seam.set({"COM3"});
  std::this_thread::sleep_for(PortWatch::kPollWithoutNotices * 2);
  EXPECT_EQ(seam.taken(), (std::vector<Ports>{{"COM3"}}));
}

TEST(PortWatch, ABurstOfNoticesIsReadOnce) {
  Seam seam;
  PortWatch watch(seam.lister(), seam.changed(), false);
  ASSERT_TRUE(seam.wait_for_reports(1));
  const int reads = seam.reads;
  seam.set({"COM4"});
  for (int i = 0; i < 5; ++i) watch.look_again();  // one burst
  ASSERT_TRUE(seam.wait_for_reports(2));
  // Counted when the change was reported: the polls after it, while the test waits for
  // the processor, do not count.
  std::lock_guard lock(seam.mutex);
  EXPECT_LE(seam.reads_at_report[1] - reads, 2);  // the burst was read once (and perhaps one poll)
}

TEST(PortWatch, StopsPromptlyWithThePlatformsNoticesOn) {
  Seam seam;
  seam.set({"/dev/ttyACM0"});
  {
    PortWatch watch(seam.lister(), seam.changed(), true);
#ifdef __linux__
    // udev's monitor opens even where no udev daemon runs (it then hears nothing).
    EXPECT_TRUE(watch.has_notices());
#endif
    ASSERT_TRUE(seam.wait_for_reports(1));
  }
  const int reads = seam.reads;
  std::this_thread::sleep_for(PortWatch::kPollWithNotices / 4);
  EXPECT_EQ(seam.reads, reads);
}

}  // namespace
}  // namespace quarn
