#include "git/secrets.h"

#include <algorithm>
#include <string>

namespace git {

bool may_hold_secrets(std::string_view rel_path) {
  const size_t slash = rel_path.rfind('/');
  std::string name(slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  for (std::string_view start : {".env", "id_rsa", "id_ed25519", "id_ecdsa"})
    if (name.starts_with(start)) return true;
  for (std::string_view end : {".pem", ".key", ".p12", ".pfx", ".keystore", ".jks"})
    if (name.ends_with(end)) return true;
  for (std::string_view whole : {".npmrc", ".netrc", ".pypirc", "credentials", "credentials.json"})
    if (name == whole) return true;
  return false;
}

}  // namespace git
