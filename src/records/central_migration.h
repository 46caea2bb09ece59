#pragma once

#include "bridge/result.h"
#include "platform/odbc.h"

namespace quarn::records {

// Brings an existing `burn_records` table to the current schema: adds the columns and
// indexes it lacks (nullable columns only, so older stations keep uploading). Reads the
// catalogue first and runs nothing when the table is current, so an account that may only
// insert and read works on a table IT has migrated; when columns are missing and the
// account may not add them, the error names them and docs/records.sql.
Status migrate_burn_records(platform::OdbcConnection& connection);

}  // namespace quarn::records
