// A recipe's tool arguments and a run's, as a page or a hand-edited recipe file may give
// them: the input is the recipe's list, a NUL, then a run's list, elements separated by
// newlines. Any lists are answered without a crash; a list the recipe check reads is
// allowed against itself, with another log level, and restricted to its last board.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "records/recipe_args.h"
#include "records/tool_arguments.h"

namespace {

std::vector<std::string> elements(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t end = text.find('\n', from);
    out.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return out;
}

// Replaces the value of each value flag by what `change` makes of it (flag, value).
template <typename Change>
std::vector<std::string> with_values(std::vector<std::string> args, Change change) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (!quarn::records::takes_value(args[i])) continue;
    args[i + 1] = change(args[i], args[i + 1]);
    ++i;
  }
  return args;
}

std::string last_entry(const std::string& list) {
  const std::size_t comma = list.rfind(',');
  return comma == std::string::npos ? list : list.substr(comma + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::vector<std::string> recipe = elements(input.substr(0, split));
  const std::vector<std::string> run = split == std::string::npos ? recipe : elements(input.substr(split + 1));

  for (bool ports : {false, true}) (void)quarn::records::check_run_args(recipe, run, ports);
  if (!quarn::records::check_recipe_args_form(recipe)) return 0;

  const auto quieter = with_values(recipe, [](const std::string& flag, const std::string& value) {
    return flag == "-V" ? std::string("error") : value;
  });
  for (bool ports : {false, true}) {
    FUZZ_CHECK(quarn::records::check_run_args(recipe, recipe, ports));
    FUZZ_CHECK(quarn::records::check_run_args(recipe, quieter, ports));
  }
  const auto last_board = with_values(recipe, [](const std::string& flag, const std::string& value) {
    return flag == "--batch_num" ? std::string("1") : quarn::records::is_per_board(flag) ? last_entry(value) : value;
  });
  FUZZ_CHECK(quarn::records::check_run_args(recipe, last_board, false));
  return 0;
}
