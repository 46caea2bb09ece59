#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"
#include "records/file_digest_cache.h"

namespace quarn::records {

// One file of an image folder as a recipe lists it.
struct ManifestEntry {
  std::string path;  // relative, '/' between folders
  std::uint64_t size = 0;
  std::string sha256_hex;
};
using ImageManifest = std::vector<ManifestEntry>;

// The manifest of `folder`, hashing only files whose stamp the cache does not know;
// `progress(done_bytes, total_bytes)` answers false to stop. A file that changes while it is
// hashed is hashed, but not remembered.
Result<ImageManifest> image_manifest(const std::filesystem::path& folder, FileDigestCache& cache,
                                     const std::function<bool(std::uint64_t, std::uint64_t)>& progress = {});
// The digest over the manifest's lines: the same as the image identity of the records.
std::string manifest_digest(const ImageManifest& manifest);
// [[path, size, sha256], ...] as a recipe keeps it, and back (no check: the recipe's own).
Json manifest_json(const ImageManifest& manifest);
ImageManifest manifest_from_json(const Json& entries);

struct ManifestDifference {
  std::vector<std::string> added, removed, changed;
  bool empty() const { return added.empty() && removed.empty() && changed.empty(); }
};
ManifestDifference compare_manifests(const ImageManifest& expected, const ImageManifest& found);

// What Start checks in operator mode, and what it found. `allowed` only when every check
// passed; each mismatch names what differs so the interface can say it in either language:
//   {"what": "recipe", "error": text}                         its digest or signature
//   {"what": "image", "expected", "found", "added", "removed", "changed"} (short digests)
//   {"what": "image", "error": text}                          the folder cannot be read
//   {"what": "tool", "expected", "found"}                     found is "" when unreadable
struct GuardInputs {
  const Json* recipe = nullptr;
  std::optional<std::string> line_public_key;  // set: the recipe must be signed by it
  std::filesystem::path image_folder;
  std::optional<std::string> tool_sha256;
};
Json check_start_against_recipe(const GuardInputs& inputs, FileDigestCache& cache,
                                const std::function<bool(std::uint64_t, std::uint64_t)>& progress = {});

}  // namespace quarn::records
