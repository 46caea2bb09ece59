/*
 * Registers the command that lists the storage partitions described under a directory: its text
 * argument dirPath goes to the reader, with standard output as the console, and the answer is a
 * JSON array of lines or the reader's error.
 */
#include "images/commands.h"

#include <iostream>

#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "images/partition_table.h"

namespace quarn {

void register_image_commands(Dispatcher& dispatcher) {
  dispatcher.add(task<std::vector<std::string>>("get_storage_partitions", args(text("dirPath")),
                                                [](const std::string& dir) -> CommandResult {
                                                  auto descriptors = read_storage_partitions(dir, std::cout);
                                                  if (!descriptors) return fail(descriptors.error());
                                                  return Json(*descriptors);
                                                }));
}

}  // namespace quarn
