// The sentence a user reads when the model service answers with an HTTP error status:
// a plain description by provider and status, then the service's own explanation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ai::client {

// `body` is the reply's text (empty when it could not be read).
std::string http_error_message(bool local, uint16_t status, std::string_view body);

}  // namespace ai::client
