/*
 * Registers the "get_storage_partitions" command, which reads "dirPath" and answers with a JSON
 * array of descriptor lines. An argument or reading failure is passed on with its text unchanged.
 */
#include "images/commands.h"

#include <iostream>

#include "bridge/dispatcher.h"
#include "images/partition_table.h"

namespace quarn {

void register_image_commands(Dispatcher& dispatcher) {
  dispatcher.add(Command::task("get_storage_partitions", [](const Arguments& args, CommandContext&) -> CommandResult {
    auto dir = args.string("dirPath");
    if (!dir) return fail(dir.error());
    auto descriptors = read_storage_partitions(*dir, std::cout);
    if (!descriptors) return fail(descriptors.error());
    return Json(*descriptors);
  }));
}

}  // namespace quarn
