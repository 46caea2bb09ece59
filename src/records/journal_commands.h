#pragma once

namespace quarn {

class Dispatcher;
namespace records {
class RecordsService;
}

// The commands of the runs the station did not finish: read the list, acknowledge.
void register_journal_commands(Dispatcher& dispatcher, records::RecordsService& service);

}  // namespace quarn
