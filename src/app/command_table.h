#pragma once

#include <memory>

#include "app/records_run_journal.h"
#include "flashing/tool_runner.h"
#include "records/image_identity.h"
#include "records/recipe_service.h"
#include "records/records_service.h"

namespace quarn {

class Dispatcher;
class Emitter;

// The services the commands share, made once by the application (and the headless
// driver) and handed to the commands that use them.
struct ApplicationServices {
  // Events of services that run without a command (the records' status) go to `events`.
  explicit ApplicationServices(std::shared_ptr<Emitter> events);

  ToolRunner tool_runner;
  records::ImageIdentities image_identities;
  records::RecordsService records;
  records::RecipeService recipes;
  // Every run's records from its start.
  RecordsRunJournal run_journal{records};
};

// Declares every backend command and event; the application, the headless driver and the
// interface's declarations (tools/command-export) share it.
void register_all_commands(Dispatcher& dispatcher, ApplicationServices& services);

}  // namespace quarn
