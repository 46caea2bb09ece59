#pragma once

namespace quarn {

class Dispatcher;

namespace records {
class ImageIdentities;
class RecordsService;
}  // namespace records

// The records commands, answered by the application's `service` and `identities`.
void register_records_commands(Dispatcher& dispatcher, records::RecordsService& service,
                               records::ImageIdentities& identities);

}  // namespace quarn
