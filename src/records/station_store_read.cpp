/*
 * Lends the store's connection to a caller's query while mutex_ is held.
 */
#include <sqlite3.h>

#include "records/station_store.h"

namespace quarn::records {

Status StationStore::read(const std::function<Status(sqlite3*)>& query) {
  // The mutex is not recursive, so a query that calls read on the same store deadlocks.
  std::lock_guard lock(mutex_);
  return query(db_);
}

}  // namespace quarn::records
