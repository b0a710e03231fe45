// Percent-encoding of bytes for URIs and trash records: one "%XX" (upper-case hex) for
// every byte outside the kept set.
#pragma once

#include <string>
#include <string_view>

namespace core {

// `text` with every byte other than ASCII letters, digits, "-._~" and the bytes of
// `also_kept` written as "%XX" ("a b/c" with "/" kept gives "a%20b/c").
std::string percent_encode(std::string_view text, std::string_view also_kept);

}  // namespace core
