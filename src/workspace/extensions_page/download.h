// GET requests of the extension services over the HTTP layer: redirects followed (http
// and https only), error statuses kept apart from transport failures, and a transfer
// that stalls aborted instead of holding a background thread forever.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace workspace::extensions_page {

// A transfer that moves no byte for this long is given up.
inline constexpr std::chrono::seconds kStallLimit{30};

// How a GET ended: the final status, or the client's error text.
struct GetOutcome {
  long status = 0;
  // Empty when the transfer completed (whatever the status).
  std::string error;
};

// Receives the body of a successful (2xx) response piece by piece; false stops reading
// as if the body had ended.
using BodyPiece = std::function<bool(std::string_view piece)>;

// A GET whose transfer is given up once no byte has moved for `stall`.
GetOutcome get(const std::string& url, const BodyPiece& sink,
               std::chrono::seconds stall = kStallLimit);

// The address of catalog.json; ORVANE_EXTENSIONS_CATALOG_URL overrides it.
std::string catalog_url();
// The GitHub web address archives are downloaded from; ORVANE_GITHUB_URL overrides it.
std::string github_url();

}  // namespace workspace::extensions_page
