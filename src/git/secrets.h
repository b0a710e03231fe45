// The names of files that may hold secrets (environment files, private keys, credential
// stores). Their contents never go into a prompt: the commit message and the review
// name such a file but withhold what it holds.
#pragma once

#include <string_view>

namespace git {

// The line that stands in a prompt for a withheld file's contents.
inline constexpr std::string_view kWithheldNotice =
    "(contents withheld: this file may hold secrets; flag it if it shouldn't be committed)";

// True when the last "/"-separated part of `rel_path`, ASCII letters lower-cased, begins
// with ".env", "id_rsa", "id_ed25519" or "id_ecdsa", ends with ".pem", ".key", ".p12",
// ".pfx", ".keystore" or ".jks", or is ".npmrc", ".netrc", ".pypirc", "credentials" or
// "credentials.json".
bool may_hold_secrets(std::string_view rel_path);

}  // namespace git
