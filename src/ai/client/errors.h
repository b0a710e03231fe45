// The sentence a user reads when the model service answers with an HTTP error status:
// a plain description by provider and status, then the service's own explanation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ai::client {

// `body` is the reply's text (empty when it could not be read); an HTML page counts by
// its words. `retry_after` is the reply's Retry-After header, when it had one: a rate
// limit then says when to try again.
std::string http_error_message(bool local, uint16_t status, std::string_view body,
                               std::string_view retry_after = {});

// The sentence for a request that got no reply: the local server's address, or
// OpenRouter, with the HTTP client's reason.
std::string unreachable_message(bool local, std::string_view base_url, std::string_view reason);

}  // namespace ai::client
