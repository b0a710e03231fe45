#include "git/secrets.h"

#include <algorithm>
#include <string>

namespace git {
namespace {

using Kind = SecretName::Kind;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

bool matches(const SecretName& row, const std::string& path, std::string_view name) {
  switch (row.kind) {
    case Kind::Starts:
      return name.starts_with(row.text);
    case Kind::Ends:
      return name.ends_with(row.text);
    case Kind::Is:
      return name == row.text;
    case Kind::PathEnds:
      return path.ends_with(row.text) &&
             (path.size() == row.text.size() || path[path.size() - row.text.size() - 1] == '/');
  }
  return false;
}

}  // namespace

const SecretName kSecretNames[] = {
    // Environment files: .env, .env.local, prod.env, and direnv's .envrc.
    {Kind::Starts, ".env"},
    {Kind::Ends, ".env"},
    // Private keys by name.
    {Kind::Starts, "id_rsa"},
    {Kind::Starts, "id_dsa"},
    {Kind::Starts, "id_ecdsa"},
    {Kind::Starts, "id_ed25519"},
    {Kind::Ends, ".pem"},
    {Kind::Ends, ".key"},
    {Kind::Ends, ".p12"},
    {Kind::Ends, ".pfx"},
    {Kind::Ends, ".ppk"},
    {Kind::Ends, ".keystore"},
    {Kind::Ends, ".jks"},
    // Credential stores of git, curl, PostgreSQL, Apache, npm, pip and the clouds.
    {Kind::Is, ".git-credentials"},
    {Kind::Is, ".netrc"},
    {Kind::Is, "_netrc"},
    {Kind::Is, ".pgpass"},
    {Kind::Is, ".htpasswd"},
    {Kind::Is, ".npmrc"},
    {Kind::Is, ".pypirc"},
    {Kind::Is, "credentials"},
    {Kind::Is, "credentials.json"},
    {Kind::Starts, "secrets."},
    // Terraform's variables and state.
    {Kind::Ends, ".tfvars"},
    {Kind::Ends, ".tfvars.json"},
    {Kind::Ends, ".tfstate"},
    {Kind::Ends, ".tfstate.backup"},
    // Docker's and Kubernetes' logins.
    {Kind::PathEnds, ".docker/config.json"},
    {Kind::PathEnds, ".kube/config"},
    {Kind::Starts, "kubeconfig"},
    {Kind::Ends, ".kubeconfig"},
};
const size_t kSecretNameCount = std::size(kSecretNames);

bool may_hold_secrets(std::string_view rel_path) {
  const std::string path = lower(rel_path);
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  return std::any_of(std::begin(kSecretNames), std::end(kSecretNames),
                     [&](const SecretName& row) { return matches(row, path, name); });
}

bool starts_like_private_key(std::string_view text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  while (line.ends_with('\r') || line.ends_with(' ')) line.remove_suffix(1);
  return line.starts_with("-----BEGIN ") && line.ends_with("PRIVATE KEY-----");
}

}  // namespace git
