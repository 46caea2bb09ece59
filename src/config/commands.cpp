/*
 * Connects the configuration loader and the language file to the command table. Each body resolves
 * its path when it runs, not at registration, so a failed lookup becomes that call's answer. Error
 * texts are rewrapped where the result types differ, which drops the cause.
 */
#include "config/commands.h"

#include <iostream>

#include "bridge/dispatcher.h"
#include "config/config_directory.h"
#include "config/config_loader.h"
#include "config/language.h"

namespace quarn {

void register_config_commands(Dispatcher& dispatcher) {
  dispatcher.add(Command::task("get_app_configs", [](const Arguments&, CommandContext&) -> CommandResult {
    Result<std::filesystem::path> directory = config_directory();
    if (!directory) return fail(directory.error());
    ConfigLoader loader(*directory, std::cout, std::cerr);
    return loader.load_all_configs();
  }));

  dispatcher.add(Command::task("load_language", [](const Arguments&, CommandContext&) -> CommandResult {
    Result<std::filesystem::path> file = language_file_path();
    if (!file) return fail(file.error());
    Result<std::string> lang = load_language(*file);
    if (!lang) return fail(lang.error());
    return *lang;
  }));

  dispatcher.add(Command::task("save_language", [](const Arguments& args, CommandContext&) -> CommandResult {
    // Read before any path work, so a bad argument is reported first and nothing is written.
    auto lang = args.string("lang");
    if (!lang) return fail(lang.error());
    Result<std::filesystem::path> file = language_file_path();
    if (!file) return fail(file.error());
    Status saved = save_language(*file, *lang);
    if (!saved) return fail(saved.error());
    // Success without data is answered as JSON null.
    return nullptr;
  }));
}

}  // namespace quarn
