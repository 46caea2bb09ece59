#pragma once

#include <filesystem>
#include <string>

#include "support/shell_quote.h"

namespace quarn::testing {

// For a stand-in program that must not be waited for: a shell condition that waits until
// the test creates `release` (at most 30 seconds) and then holds when it was released. A
// caller that waited for the program sees it give up and report that nobody let it go,
// however slow the machine; no time is measured. Programs by their full paths: a stand-in
// may run with a PATH of the test's own.
inline std::string released(const std::filesystem::path& release) {
  const std::string gate = sh_quote(release.string());
  return "i=0; while [ ! -e " + gate + " ] && [ $i -lt 300 ]; do /bin/sleep 0.1; i=$((i+1)); done; [ -e " + gate + " ]";
}

// A shell command that writes what `printf` makes of `printf_args` (shell words) into
// `file` in one step, beside it and then renamed: a reader that sees the file sees all of it.
inline std::string write_at_once(const std::filesystem::path& file, const std::string& printf_args) {
  const std::string part = sh_quote(file.string() + ".part");
  return "printf " + printf_args + " > " + part + "; /bin/mv " + part + " " + sh_quote(file.string());
}

}  // namespace quarn::testing
