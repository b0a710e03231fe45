// Content digests for remembering what the user has approved: SHA-256 as lower-case hex.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The SHA-256 digest of `data` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

}  // namespace platform
