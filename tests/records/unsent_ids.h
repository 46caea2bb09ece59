#pragma once

#include <string>
#include <vector>

#include "records/station_store.h"

namespace quarn::records {

// The ids of the records the store would upload, in its order; a store that cannot be read
// answers one entry naming its error, so a comparison shows it.
inline std::vector<std::string> unsent_ids(StationStore& store) {
  auto queued = store.unsent(100000);
  if (!queued) return {"error: " + queued.error()};
  std::vector<std::string> ids;
  for (const QueuedRecord& q : *queued) ids.push_back(q.record["record_id"].get<std::string>());
  return ids;
}

}  // namespace quarn::records
