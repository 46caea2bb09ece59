#pragma once

#include <string>

#include "bridge/json.h"
#include "records/record_columns.h"

namespace quarn::records {

// A record with every column present (empty or null) and the fields the store and the
// server key on set: what the station store and the central database tests start from.
inline Json sample_record(const std::string& id, const std::string& uid, const std::string& result,
                          const std::string& station) {
  Json r = Json::object();
  for (const Column& column : kRecordColumns) r[std::string(column.name)] = column.nullable ? Json() : Json("");
  r["record_id"] = id;
  r["run_id"] = "run-" + id;
  r["station"] = station;
  r["board"] = 1;
  r["uid"] = uid;
  r["result"] = result;
  r["finished_at"] = "2026-12-17T10:32:05.120+08:00";
  r["recorded_at"] = "2026-12-17T10:32:06.000+08:00";
  return r;
}

}  // namespace quarn::records
