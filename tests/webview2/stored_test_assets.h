#pragma once

#include <span>

#include "host/embedded_assets.h"

namespace quarn::host::webview2::testing {

inline constexpr const char* kIndexHtml = "<!doctype html><title>Quarn</title><script src=/assets/app.js></script>";
inline constexpr const char* kAppJs = "console.log('quarn');";

// A small interface, stored the way this build stores its documents.
std::span<const EmbeddedAsset> test_assets();

}  // namespace quarn::host::webview2::testing
