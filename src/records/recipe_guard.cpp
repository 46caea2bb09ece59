/*
 * Decides whether a run may start by comparing the recipe with the tool and the image folder found
 * on the station. The folder becomes a manifest of paths, sizes and hashes, and the manifest
 * becomes one digest, which settles whether the image matches. The file-by-file comparison runs
 * only after a digest mismatch, to explain it. The caller's cache spares files whose stamp is
 * unchanged from being hashed again.
 */
#include "records/recipe_guard.h"

#include <algorithm>
#include <map>

#include "records/image_identity.h"
#include "records/recipe.h"
#include "records/recipe_signature.h"
#include "records/sha256.h"

namespace quarn::records {

// Entries keep the order `list_image_files` gives, and `manifest_digest` depends on that order. An
// empty `progress` means nobody is told and nothing is stopped.
Result<ImageManifest> image_manifest(const std::filesystem::path& folder, FileDigestCache& cache,
                                     const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
  auto files = list_image_files(folder);
  if (!files) return fail(files.error());
  std::uint64_t total = 0;
  for (const ImageFile& file : *files) total += file.size;
  std::uint64_t done = 0;
  ImageManifest manifest;
  manifest.reserve(files->size());
  for (const ImageFile& file : *files) {
    // Taken before hashing, to be compared with a second stamp afterwards.
    auto before = platform::file_stamp(file.path);
    if (!before) return fail("read image file failed: " + file.relative + ": " + before.error());
    std::optional<std::string> digest = cache.find(file.path, *before);
    if (!digest) {
      auto hashed = hash_file(file.path, [&](std::size_t chunk) {
        done += chunk;
        return !progress || progress(done, total);
      });
      if (!hashed) return fail(hashed.error());
      digest = *hashed;
      auto after = platform::file_stamp(file.path);
      // A file written to while it was being hashed has a different stamp now. Its digest still
      // enters this manifest but is not cached, so the next call reads the file again.
      if (after && *after == *before) cache.remember(file.path, *before, *digest);
    } else {
      // A cached file counts with its full size in one step, so the progress still advances past
      // files that are not read.
      done += before->size;
      if (progress && !progress(done, total)) return fail("stopped");
    }
    manifest.push_back({file.relative, before->size, std::move(*digest)});
  }
  (void)cache.save();
  // Failing to save the cache does not fail the manifest, as it only means more hashing later.
  return manifest;
}

// The separators keep fields apart: without them path "a1" with size 2 and path "a" with size 12
// would feed the same bytes. Changing this format or the entry order would make the digests in
// existing recipes stop matching.
std::string manifest_digest(const ImageManifest& manifest) {
  Sha256 hash;
  for (const ManifestEntry& entry : manifest) {
    hash.update(entry.path + '\t' + std::to_string(entry.size) + '\t' + entry.sha256_hex + '\n');
  }
  return to_hex(hash.finish());
}

Json manifest_json(const ImageManifest& manifest) {
  Json out = Json::array();
  for (const ManifestEntry& entry : manifest) out.push_back(Json::array({entry.path, entry.size, entry.sha256_hex}));
  return out;
}

// Expects entries already checked as [path, size, sha256]; a missing element or wrong type throws.
ImageManifest manifest_from_json(const Json& entries) {
  ImageManifest out;
  for (const Json& entry : entries) {
    out.push_back({entry.at(0).get<std::string>(), entry.at(1).get<std::uint64_t>(), entry.at(2).get<std::string>()});
  }
  return out;
}

// Expected a, b, c against found b (altered), c, d gives added d, changed b, removed a.
ManifestDifference compare_manifests(const ImageManifest& expected, const ImageManifest& found) {
  std::map<std::string, const ManifestEntry*> wanted;
  for (const ManifestEntry& entry : expected) wanted.emplace(entry.path, &entry);
  ManifestDifference difference;
  for (const ManifestEntry& entry : found) {
    auto match = wanted.find(entry.path);
    if (match == wanted.end()) {
      difference.added.push_back(entry.path);
      continue;
    }
    if (match->second->size != entry.size || match->second->sha256_hex != entry.sha256_hex) {
      difference.changed.push_back(entry.path);
    }
    // Whatever is left in the map at the end was not found, and comes out already sorted by path.
    wanted.erase(match);
  }
  for (const auto& [path, entry] : wanted) difference.removed.push_back(path);
  std::sort(difference.added.begin(), difference.added.end());
  std::sort(difference.changed.begin(), difference.changed.end());
  return difference;
}

Json check_start_against_recipe(const GuardInputs& inputs, FileDigestCache& cache,
                                const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
  Json mismatches = Json::array();
  const Json& recipe = *inputs.recipe;
  if (Status valid = check_recipe(recipe); !valid) {
    mismatches.push_back({{"what", "recipe"}, {"error", valid.error()}});
    // Returns at once because the lookups below assume members that only a valid recipe is sure to
    // have. Later mismatches are collected, so one check reports them all.
    return {{"allowed", false}, {"mismatches", mismatches}};
  }
  // Without a line public key, this step is skipped and a signature is not asked for.
  if (inputs.line_public_key) {
    if (Status signed_ok = verify_recipe_signature(recipe, *inputs.line_public_key); !signed_ok) {
      mismatches.push_back({{"what", "recipe"}, {"error", signed_ok.error()}});
    }
  }
  const std::string expected_tool = recipe["tool"]["sha256"];
  // An unknown tool hash counts as a mismatch and is reported with an empty `found`.
  if (!inputs.tool_sha256 || *inputs.tool_sha256 != expected_tool) {
    mismatches.push_back({{"what", "tool"},
                          {"expected", short_digest(expected_tool)},
                          {"found", inputs.tool_sha256 ? short_digest(*inputs.tool_sha256) : ""}});
  }
  auto found = image_manifest(inputs.image_folder, cache, progress);
  const std::string expected_image = recipe["image"]["digest"];
  // A manifest that could not be built, "stopped" included, refuses the start too.
  if (!found) {
    mismatches.push_back({{"what", "image"}, {"error", found.error()}});
  } else if (const std::string digest = manifest_digest(*found); digest != expected_image) {
    const ManifestDifference difference = compare_manifests(manifest_from_json(recipe["image"]["manifest"]), *found);
    mismatches.push_back({{"what", "image"},
                          {"expected", short_digest(expected_image)},
                          {"found", short_digest(digest)},
                          {"added", difference.added},
                          {"removed", difference.removed},
                          {"changed", difference.changed}});
  }
  return {{"allowed", mismatches.empty()}, {"mismatches", mismatches}};
}

}  // namespace quarn::records
