// The `serial_ports` event behind the automation build's seam, a port list file written
// by the test: the first list when a page asks, each change once, the current list again
// to a page that asks while the watch runs, nothing after it is stopped.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "bridge/command.h"
#include "devices/device_services.h"
#include "devices/port_list_file.h"
#include "support/test_files.h"

namespace quarn {
namespace {

using namespace std::chrono_literals;
using Ports = std::vector<std::string>;

struct RecordingEmitter final : Emitter {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<std::string, Json>> sent;
  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex);
    sent.emplace_back(event, payload);
    cv.notify_all();
  }
  std::vector<Ports> lists() {
    std::lock_guard lock(mutex);
    std::vector<Ports> found;
    for (auto& [event, payload] : sent) {
      EXPECT_EQ(event, "serial_ports");
      found.push_back(payload.get<Ports>());
    }
    return found;
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return sent.size() >= count; });
  }
};

class PortListFile : public ::testing::Test {
 protected:
  // Written beside and renamed, as a test plugs boards: the watch never reads half a file.
  void write(const std::string& text) {
    const auto partial = dir_.path() / "ports.partial";
    std::ofstream(partial, std::ios::binary) << text;
    std::filesystem::rename(partial, path_);
  }
  // A folder of the test's own: a suite run beside this one uses other files.
  testing::TempDir dir_{"ports"};
  std::filesystem::path path_ = dir_.path() / "ports.txt";
};

TEST_F(PortListFile, LinesAreThePortsAndAMissingFileIsNone) {
  auto lister = port_list_file(path_);
  auto none = lister();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  write("/dev/ttyUSB0\r\n\n/dev/ttyUSB1\nCOM7");
  auto ports = lister();
  ASSERT_TRUE(ports) << ports.error();
  EXPECT_EQ(*ports, (Ports{"/dev/ttyUSB0", "/dev/ttyUSB1", "COM7"}));
}

TEST_F(PortListFile, TheWatchReportsEachChangeAndStopsWhenAsked) {
  write("/dev/ttyUSB0\n");
  DeviceServices devices;
  devices.use_port_list(port_list_file(path_));
  auto page = std::make_shared<RecordingEmitter>();
  devices.watching.start(page);
  ASSERT_TRUE(page->wait_for(1));
  write("/dev/ttyUSB0\n/dev/ttyUSB1\n");  // plugged in
  ASSERT_TRUE(page->wait_for(2));
  devices.watching.start(page);  // the page reloaded and asks again: the list at once
  ASSERT_TRUE(page->wait_for(3));
  std::remove(path_.string().c_str());  // both pulled
  ASSERT_TRUE(page->wait_for(4));
  EXPECT_EQ(
      page->lists(),
      (std::vector<Ports>{{"/dev/ttyUSB0"}, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, {}}));
  devices.watching.stop();
  write("/dev/ttyUSB3\n");
  std::this_thread::sleep_for(PortWatch::kPollWithoutNotices * 3);
  EXPECT_EQ(page->lists().size(), 4u);
  auto listed = devices.lister();  // list_serial_ports reads the same seam
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (Ports{"/dev/ttyUSB3"}));
}

}  // namespace
}  // namespace quarn
