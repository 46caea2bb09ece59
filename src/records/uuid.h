#pragma once

#include <string>

namespace quarn::records {

// A random (version 4) UUID in its usual lower-case text form.
std::string new_uuid();

}  // namespace quarn::records
