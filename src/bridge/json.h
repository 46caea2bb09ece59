#pragma once

#include <nlohmann/json.hpp>

namespace quarn {

// Objects keep member order everywhere: reading keeps file order, a repeated key
// keeps its first position with its last value, writing emits members in order.
using Json = nlohmann::ordered_json;

}  // namespace quarn
