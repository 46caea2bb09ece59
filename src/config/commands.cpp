#include "config/commands.h"

#include <iostream>

#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "config/config_directory.h"
#include "config/config_loader.h"
#include "config/language.h"

namespace quarn {

void register_config_commands(Dispatcher& dispatcher) {
  // The interface reads the document's members itself.
  dispatcher.add(task<Shape<"unknown">>("get_app_configs", []() -> CommandResult {
    Result<std::filesystem::path> directory = config_directory();
    if (!directory) return fail(directory.error());
    ConfigLoader loader(*directory, std::cout, std::cerr);
    return loader.load_all_configs();
  }));

  dispatcher.add(task<std::string>("load_language", []() -> CommandResult {
    Result<std::filesystem::path> file = language_file_path();
    if (!file) return fail(file.error());
    Result<std::string> lang = load_language(*file);
    if (!lang) return fail(lang.error());
    return *lang;
  }));

  dispatcher.add(
      task<std::nullptr_t>("save_language", args(text("lang")), [](const std::string& lang) -> CommandResult {
        Result<std::filesystem::path> file = language_file_path();
        if (!file) return fail(file.error());
        Status saved = save_language(*file, lang);
        if (!saved) return fail(saved.error());
        return nullptr;
      }));
}

}  // namespace quarn
