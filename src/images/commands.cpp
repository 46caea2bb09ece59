#include "images/commands.h"

#include <iostream>

#include "bridge/dispatcher.h"
#include "images/partition_table.h"

namespace quarn {

void register_image_commands(Dispatcher& dispatcher) {
  dispatcher.add(
      Command::task("get_storage_partitions", {{"dirPath", ArgType::String}}, [](const Json& args, CommandContext&) {
        PartitionAnswer answer = read_storage_partitions(args.at("dirPath").get<std::string>(), std::cout);
        if (!answer.ok) return CommandResult::failure(answer.error);
        return CommandResult::success(Json(answer.descriptors));
      }));
}

}  // namespace quarn
