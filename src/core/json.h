// The JSON value every layer uses: nlohmann's ordered object, so written JSON keeps the
// order its keys were set in.
#pragma once

#include <nlohmann/json.hpp>

namespace core {

// A JSON value whose objects keep their keys' insertion order.
using Json = nlohmann::ordered_json;

}  // namespace core
