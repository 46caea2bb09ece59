#include "records/image_identity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "records/sha256.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {

using testing::TempDir;

class RecordingEmitter final : public Emitter {
 public:
  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event, payload);
    emitted.notify_all();
  }
  std::vector<std::pair<std::string, Json>> taken() {
    std::lock_guard lock(mutex);
    return events;
  }
  // Until the last event is no longer one of a computing job. The job's thread tells it
  // after it has woken the waiters, and runs in the background: on a busy machine it may
  // get the processor only seconds later.
  bool wait_until_ended(std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    return emitted.wait_for(lock, limit,
                            [this] { return !events.empty() && events.back().second["state"] != "computing"; });
  }
  std::mutex mutex;
  std::condition_variable emitted;
  std::vector<std::pair<std::string, Json>> events;
};

// Copying by iterators works whether u8string yields char or char8_t elements.
std::string utf8(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

TEST(ImageIdentity, ManifestListsEveryFileSortedByRelativePath) {
  TempDir dir("image");
  dir.write("b.img", "bbb");
  dir.write("a/z.bin", "zz");
  dir.write("a.txt", "");
  dir.write("Z/upper.img", "U");                                              // byte order: before the lower-case names
  // Each line is path, tab, size in bytes, tab, hex digest, newline. The dot (0x2E) sorts before
  // the slash (0x2F), so a.txt comes before a/z.bin.
  const std::string manifest = "Z/upper.img\t1\t" + sha256_hex("U") + "\n" +  //
                               "a.txt\t0\t" + sha256_hex("") + "\n" +         //
                               "a/z.bin\t2\t" + sha256_hex("zz") + "\n" +     //
                               "b.img\t3\t" + sha256_hex("bbb") + "\n";
  auto digest = image_digest(dir.path());
  ASSERT_TRUE(digest.ok()) << digest.error();
  EXPECT_EQ(*digest, sha256_hex(manifest));
}

TEST(ImageIdentity, SingleFileImageIsItsOwnManifest) {
  TempDir dir("image");
  const auto file = dir.write("whole.img", "abc");
  EXPECT_EQ(*image_digest(file), sha256_hex("whole.img\t3\t" + sha256_hex("abc") + "\n"));
}

TEST(ImageIdentity, ComputedInTheBackgroundThenCachedUntilAFileChanges) {
  TempDir dir("image");
  dir.write("part.img", std::string(3 << 20, 'p'));
  ImageIdentities identities;
  auto emitter = std::make_shared<RecordingEmitter>();
  const std::string path = utf8(dir.path());

  const Json first = identities.get(path, emitter);
  EXPECT_EQ(first["dir_path"], path);
  EXPECT_EQ(first["file_count"], 1);
  EXPECT_EQ(first["total_bytes"], 3 << 20);
  const Json done = identities.wait(path);
  ASSERT_EQ(done["state"], "ready") << done.dump();
  EXPECT_EQ(done["done_bytes"], 3 << 20);
  EXPECT_EQ(done["digest"], *image_digest(dir.path()));
  EXPECT_TRUE(done["error"].is_null());
  // The job's last event is the final object.
  ASSERT_TRUE(emitter->wait_until_ended(std::chrono::seconds(60)));
  EXPECT_EQ(emitter->taken().back().first, "image_identity");
  EXPECT_EQ(emitter->taken().back().second, done);

  // Cached: answered ready at once.
  EXPECT_EQ(identities.get(path, emitter)["state"], "ready");
  // A file that grows is a new identity.
  dir.write("part.img", std::string((3 << 20) + 1, 'p'));
  const Json again = identities.wait(path);
  EXPECT_EQ(again["state"], "ready");
  EXPECT_NE(again["digest"], done["digest"]);
}

TEST(ImageIdentity, MissingFolderFailsWithItsReason) {
  TempDir dir("image");
  ImageIdentities identities;
  // No emitter is given and no wait follows: a missing folder is answered as failed by get itself.
  const Json answer = identities.get(utf8(dir.path() / "absent"), nullptr);
  EXPECT_EQ(answer["state"], "failed");
  EXPECT_TRUE(answer["digest"].is_null());
  EXPECT_NE(answer["error"].get<std::string>().find("not found"), std::string::npos);
}

}  // namespace
}  // namespace quarn::records
