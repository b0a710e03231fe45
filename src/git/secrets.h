// Files that may hold secrets, known by their names (environment files, private keys,
// credential stores, deployment state) and by what the start of their content holds (a
// private key, a cloud key's "private_key", a password in a URL, a token of a well-known
// service). Their contents never go into a prompt unasked: the commit message and the
// review name such a file but withhold what it holds, the agent asks before it reads or
// moves one and its search leaves them out, and the chat takes one as context only when
// the user attached it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace git {

// The line that stands in a prompt for a withheld file's contents.
inline constexpr std::string_view kWithheldNotice =
    "(contents withheld: this file may hold secrets; flag it if it shouldn't be committed)";

// How much of a file's content is looked at: keys and tokens sit near the top of the
// files that hold them, and the bound keeps a look at a large file cheap.
inline constexpr size_t kSecretHeadBytes = size_t{64} << 10;

// How a row of the secret-name table matches a "/"-separated path, ASCII letters of both
// lower-cased: the last name begins with, ends with or is the text, or the path ends with
// the text's names ("/"-separated) as whole names.
struct SecretName {
  enum class Kind { Starts, Ends, Is, PathEnds };
  Kind kind;
  std::string_view text;
};

// The table `may_hold_secrets` reads names from.
extern const SecretName kSecretNames[];
extern const size_t kSecretNameCount;

// A token of a well-known service: its prefix at the start of a word, then between `min`
// and `max` characters of its alphabet with a letter and a digit among them, then no
// further letter or digit.
struct SecretToken {
  enum class Alphabet { UpperDigits, Alnum, AlnumDash };
  std::string_view prefix;
  Alphabet alphabet;
  size_t min;
  size_t max;
};

// The table `may_hold_secrets` reads tokens from.
extern const SecretToken kSecretTokens[];
extern const size_t kSecretTokenCount;

// Whether a file may hold secrets: by its path ("/"-separated, matched against the name
// table) or by `head`, the start of its content as far as the caller has it (empty when
// it has none). Looks at the first kSecretHeadBytes of `head` for a private key (a file
// that opens with one, or a key's block with its body anywhere), a JSON "private_key"
// with a key's value, a URL with a password that is no placeholder, and the tokens of
// the table.
bool may_hold_secrets(std::string_view path, std::string_view head);

// The same for a file on disk, whose first kSecretHeadBytes are read (a file that can't
// be read is judged by its path alone). Not on the UI thread.
bool file_may_hold_secrets(std::string_view path, const std::filesystem::path& file);

}  // namespace git
