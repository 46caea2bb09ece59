#include "config/commands.h"

#include <iostream>

#include "bridge/dispatcher.h"
#include "config/config_directory.h"
#include "config/config_loader.h"
#include "config/language.h"

namespace quarn {

void register_config_commands(Dispatcher& dispatcher) {
  dispatcher.add(Command::task("get_app_configs", {}, [](const Json&, CommandContext&) {
    ConfigLoader loader(config_directory(), std::cout, std::cerr);
    ConfigResult<Json> result = loader.load_all_configs();
    if (!result.ok()) return CommandResult::failure(result.error.message());
    return CommandResult::success(std::move(*result.value));
  }));

  dispatcher.add(Command::task("load_language", {}, [](const Json&, CommandContext&) {
    LanguageAnswer answer = load_language(language_file_path());
    return answer.ok ? CommandResult::success(answer.text) : CommandResult::failure(answer.text);
  }));

  dispatcher.add(Command::task("save_language", {{"lang", ArgType::String}}, [](const Json& args, CommandContext&) {
    std::string fault = save_language(language_file_path(), args.at("lang").get<std::string>());
    return fault.empty() ? CommandResult::success(nullptr) : CommandResult::failure(fault);
  }));
}

}  // namespace quarn
