// The names of files that may hold secrets (environment files, private keys, credential
// stores, deployment state). Their contents never go into a prompt unasked: the commit
// message and the review name such a file but withhold what it holds, and the agent asks
// before it reads one.
#pragma once

#include <string_view>

namespace git {

// The line that stands in a prompt for a withheld file's contents.
inline constexpr std::string_view kWithheldNotice =
    "(contents withheld: this file may hold secrets; flag it if it shouldn't be committed)";

// How a row of the secret-name table matches a "/"-separated path, ASCII letters of both
// lower-cased: the last name begins with, ends with or is the text, or the path ends with
// the text's names ("/"-separated) as whole names.
struct SecretName {
  enum class Kind { Starts, Ends, Is, PathEnds };
  Kind kind;
  std::string_view text;
};

// The table `may_hold_secrets` reads.
extern const SecretName kSecretNames[];
extern const size_t kSecretNameCount;

// True when `rel_path` matches a row of the table.
bool may_hold_secrets(std::string_view rel_path);

// True when the first line of `text` opens a private key ("-----BEGIN … PRIVATE KEY-----").
bool starts_like_private_key(std::string_view text);

}  // namespace git
