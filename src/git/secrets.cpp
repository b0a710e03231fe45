#include "git/secrets.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/ascii.h"
#include "platform/fs.h"

namespace git {
namespace {

using Kind = SecretName::Kind;
using Alphabet = SecretToken::Alphabet;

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

bool named_like_a_secret(std::string_view rel_path) {
  const std::string path = core::ascii_lower(rel_path);
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  return std::any_of(kSecretNames, kSecretNames + kSecretNameCount,
                     [&](const SecretName& row) { return matches(row, path, name); });
}

// ---- character classes ----

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_letter(char c) {
  return is_upper(c) || (c >= 'a' && c <= 'z');
}
bool is_alnum(char c) {
  return is_letter(c) || is_digit(c);
}
// What a token is made of; a token starts only where no such character comes before it.
bool is_word(char c) {
  return is_alnum(c) || c == '_' || c == '-';
}
bool is_base64(char c) {
  return is_alnum(c) || c == '+' || c == '/' || c == '=';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool in_alphabet(Alphabet alphabet, char c) {
  switch (alphabet) {
    case Alphabet::UpperDigits:
      return is_upper(c) || is_digit(c);
    case Alphabet::Alnum:
      return is_alnum(c);
    case Alphabet::AlnumDash:
      return is_word(c);
  }
  return false;
}

// Whether `text` holds `length` base64 characters in a row: what a key's body is made of,
// and what a placeholder ("...", "<your key>") is not.
bool has_base64_run(std::string_view text, size_t length) {
  size_t run = 0;
  for (char c : text) {
    run = is_base64(c) ? run + 1 : 0;
    if (run >= length) return true;
  }
  return false;
}

// ---- private keys ----

// A key's body: the shortest (an Ed25519 key's) is 64 base64 characters on one line.
constexpr size_t kKeyBodyRun = 40;
// How far past its opening line a key's body is looked for.
constexpr size_t kKeyBodyReach = 8 << 10;

// The length of the opening line of a private key's block at the start of `text`
// ("-----BEGIN … PRIVATE KEY-----", PGP's "… PRIVATE KEY BLOCK-----", SSH2's
// "---- BEGIN … PRIVATE KEY ----"); 0 when none starts there.
size_t key_marker_length(std::string_view text) {
  // Both openings, and both closings ("-----", " ----"), are as long.
  constexpr size_t kOpening = 11;
  constexpr size_t kClosing = 5;
  if (!text.starts_with("-----BEGIN ") && !text.starts_with("---- BEGIN ")) return 0;
  constexpr size_t kMaxLabel = 48;
  const std::string_view rest = text.substr(kOpening, kMaxLabel + kClosing);
  const size_t end = std::min(rest.find("-----"), rest.find(" ----"));
  if (end == std::string_view::npos) return 0;
  const std::string_view name = rest.substr(0, end);
  if (name.find('\n') != std::string_view::npos) return 0;
  if (!name.ends_with("PRIVATE KEY") && !name.ends_with("PRIVATE KEY BLOCK")) return 0;
  return kOpening + end + kClosing;
}

// A file that opens with a key's block (after blank lines) is a key, whatever follows.
bool opens_with_key(std::string_view text) {
  size_t start = 0;
  if (text.starts_with("\xEF\xBB\xBF")) start = 3;
  while (start < text.size() && is_blank(text[start])) ++start;
  return key_marker_length(text.substr(start)) > 0;
}

// A key's block elsewhere counts with its body, so that a text about keys (a README that
// shows the first line, or the block with "…" inside) does not. A block that the cut of
// `text` ends before its body could show counts too.
bool key_block_at(std::string_view text, size_t at, bool cut) {
  const size_t marker = key_marker_length(text.substr(at));
  if (marker == 0) return false;
  const std::string_view after = text.substr(at + marker, kKeyBodyReach);
  const size_t end = std::min(after.find("-----END"), after.find("---- END"));
  if (end == std::string_view::npos && cut && at + marker + after.size() >= text.size())
    return true;
  return has_base64_run(after.substr(0, end), kKeyBodyRun);
}

// PuTTY's key files open with their format's name on the first line.
bool putty_key_at(std::string_view text, size_t at) {
  return (at == 0 || text[at - 1] == '\n') && text.substr(at).starts_with("PuTTY-User-Key-File-");
}

// A JSON "private_key" whose value holds a key's material (a cloud service account's
// PEM text, a wallet's hex key), not a placeholder or a schema.
bool json_private_key_at(std::string_view text, size_t at) {
  constexpr std::string_view kKey = "\"private_key\"";
  if (!text.substr(at).starts_with(kKey)) return false;
  size_t i = at + kKey.size();
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i >= text.size() || text[i] != ':') return false;
  ++i;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i >= text.size() || text[i] != '"') return false;
  constexpr size_t kMaterialRun = 32;
  const std::string_view value = text.substr(i + 1, kKeyBodyReach);
  return has_base64_run(value.substr(0, value.find('"')), kMaterialRun);
}

// ---- passwords in URLs ----

bool ends_userinfo(char c) {
  return is_blank(c) || c == '/' || c == '?' || c == '#' || c == '@' || c == '"' || c == '\'' ||
         c == '`' || c == '<' || c == '>' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

// A password that stands for one rather than being one: a template's slot, a mask, the
// user's own name (a local default such as guest:guest), or a word that says what goes
// there.
bool placeholder_password(std::string_view password, std::string_view user) {
  constexpr std::string_view kSlots = "$%{<[*(";
  if (kSlots.find(password.front()) != std::string_view::npos) return true;
  if (std::all_of(password.begin(), password.end(), [&](char c) { return c == password[0]; }))
    return true;
  if (password == user) return true;
  const std::string lower = core::ascii_lower(password);
  for (std::string_view word : {"password", "passwd", "placeholder", "example"})
    if (lower.find(word) != std::string::npos) return true;
  for (std::string_view word : {"pass", "secret", "token", "changeme"})
    if (lower == word) return true;
  return false;
}

// "scheme://user:password@host" with the "://" at `at`: a password that is no
// placeholder, of at least four characters.
bool url_password_at(std::string_view text, size_t at) {
  if (!text.substr(at).starts_with("://") || at == 0 || !is_alnum(text[at - 1])) return false;
  constexpr size_t kMaxUserinfo = 256;
  const size_t start = at + 3;
  size_t end = start;
  while (end < text.size() && end - start < kMaxUserinfo && !ends_userinfo(text[end])) ++end;
  if (end >= text.size() || text[end] != '@' || end + 1 >= text.size()) return false;
  if (!is_alnum(text[end + 1]) && text[end + 1] != '[') return false;
  const std::string_view userinfo = text.substr(start, end - start);
  const size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view password = userinfo.substr(colon + 1);
  constexpr size_t kMinPassword = 4;
  return password.size() >= kMinPassword &&
         !placeholder_password(password, userinfo.substr(0, colon));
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
    // Credential stores of git, curl, PostgreSQL, Apache, npm, Yarn, pip, Cargo,
    // Composer, Vault, s3cmd and the clouds.
    {Kind::Is, ".git-credentials"},
    {Kind::Is, ".netrc"},
    {Kind::Is, "_netrc"},
    {Kind::Is, ".pgpass"},
    {Kind::Is, ".htpasswd"},
    {Kind::Is, ".npmrc"},
    {Kind::Is, ".yarnrc.yml"},
    {Kind::Is, ".pypirc"},
    {Kind::PathEnds, ".cargo/credentials.toml"},
    {Kind::Is, "auth.json"},
    {Kind::Is, ".vault-token"},
    {Kind::Is, ".s3cfg"},
    {Kind::Is, "credentials"},
    {Kind::Is, "credentials.json"},
    {Kind::Starts, "secrets."},
    // Rails' database settings, with their passwords.
    {Kind::PathEnds, "config/database.yml"},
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

const SecretToken kSecretTokens[] = {
    // GitHub: personal, OAuth, user-to-server, server-to-server and refresh tokens, and
    // fine-grained personal tokens.
    {"ghp_", Alphabet::Alnum, 36, 255},
    {"gho_", Alphabet::Alnum, 36, 255},
    {"ghu_", Alphabet::Alnum, 36, 255},
    {"ghs_", Alphabet::Alnum, 36, 255},
    {"ghr_", Alphabet::Alnum, 36, 255},
    {"github_pat_", Alphabet::AlnumDash, 60, 255},
    // GitLab's personal access tokens.
    {"glpat-", Alphabet::AlnumDash, 20, 255},
    // Slack's bot, app, user, refresh and legacy tokens.
    {"xoxb-", Alphabet::AlnumDash, 20, 255},
    {"xoxa-", Alphabet::AlnumDash, 20, 255},
    {"xoxp-", Alphabet::AlnumDash, 20, 255},
    {"xoxr-", Alphabet::AlnumDash, 20, 255},
    {"xoxs-", Alphabet::AlnumDash, 20, 255},
    // AWS access key ids, long-lived and temporary.
    {"AKIA", Alphabet::UpperDigits, 16, 16},
    {"ASIA", Alphabet::UpperDigits, 16, 16},
    // Stripe's live secret and restricted keys.
    {"sk_live_", Alphabet::Alnum, 24, 255},
    {"rk_live_", Alphabet::Alnum, 24, 255},
    // OpenAI's, Anthropic's and OpenRouter's API keys (sk-, sk-proj-, sk-ant-, sk-or-v1-).
    {"sk-", Alphabet::AlnumDash, 32, 255},
    // Google's API keys.
    {"AIza", Alphabet::AlnumDash, 35, 35},
    // npm's and PyPI's upload tokens.
    {"npm_", Alphabet::Alnum, 36, 36},
    {"pypi-AgEIcHlwaS5vcmc", Alphabet::AlnumDash, 50, 512},
};
const size_t kSecretTokenCount = std::size(kSecretTokens);

namespace {

// ---- tokens ----

static_assert(std::size(kSecretTokens) <= 32, "a token's row is one bit of a mask");

bool token_matches(const SecretToken& row, std::string_view text) {
  // Most words that begin like a prefix part from it at the next character.
  if (text.size() < row.prefix.size() || text[1] != row.prefix[1] || !text.starts_with(row.prefix))
    return false;
  const std::string_view tail = text.substr(row.prefix.size(), row.max + 1);
  size_t n = 0;
  bool letter = false;
  bool digit = false;
  while (n < tail.size() && in_alphabet(row.alphabet, tail[n])) {
    letter = letter || is_letter(tail[n]);
    digit = digit || is_digit(tail[n]);
    ++n;
  }
  if (n < row.min || n > row.max || !letter || !digit) return false;
  if (n < tail.size() && is_alnum(tail[n])) return false;
  // AWS's documentation writes its example keys with this word; they open nothing.
  return tail.substr(0, n).find("EXAMPLE") == std::string_view::npos;
}

// What may begin at each character: the token rows whose prefix does (one bit a row), and
// whether another shape does. Most characters begin nothing, and pass at one look.
struct Starts {
  std::array<uint32_t, 256> tokens{};
  std::array<bool, 256> shapes{};
  std::array<bool, 256> word{};
};

const Starts& starts() {
  static const Starts table = [] {
    Starts out;
    for (size_t i = 0; i < std::size(kSecretTokens); ++i)
      out.tokens[static_cast<unsigned char>(kSecretTokens[i].prefix.front())] |= uint32_t{1} << i;
    for (char c : {'-', '"', ':', 'P'}) out.shapes[static_cast<unsigned char>(c)] = true;
    for (size_t c = 0; c < 256; ++c) out.word[c] = is_word(static_cast<char>(c));
    return out;
  }();
  return table;
}

// A token of one of the `rows` (a mask of the table) at the start of `text`.
bool token_at(std::string_view text, uint32_t rows) {
  for (size_t i = 0; rows != 0; ++i, rows >>= 1)
    if ((rows & 1) && token_matches(kSecretTokens[i], text)) return true;
  return false;
}

// A shape, or a token, at `at`, where the pass found that one may begin. Apart from the
// pass, which stays small so that it runs in registers.
[[gnu::noinline]] bool secret_at(std::string_view text, size_t at, bool cut, const Starts& table) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == '-' && key_block_at(text, at, cut)) return true;
  if (c == '"' && json_private_key_at(text, at)) return true;
  if (c == ':' && url_password_at(text, at)) return true;
  if (c == 'P' && putty_key_at(text, at)) return true;
  const uint32_t rows = table.tokens[c];
  return rows != 0 && (at == 0 || !table.word[static_cast<unsigned char>(text[at - 1])]) &&
         token_at(text.substr(at), rows);
}

// One pass over the start of the content: each shape is looked for where its first
// character stands, a token only where a word begins.
bool holds_secret_text(std::string_view head) {
  const bool cut = head.size() >= kSecretHeadBytes;
  const std::string_view text = head.substr(0, kSecretHeadBytes);
  if (opens_with_key(text)) return true;
  const Starts& table = starts();
  const auto* const data = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = data[i];
    if (!table.shapes[c] && (table.tokens[c] == 0 || (i > 0 && table.word[data[i - 1]]))) continue;
    if (secret_at(text, i, cut, table)) return true;
  }
  return false;
}

}  // namespace

bool may_hold_secrets(std::string_view path, std::string_view head) {
  return named_like_a_secret(path) || holds_secret_text(head);
}

bool file_may_hold_secrets(std::string_view path, const std::filesystem::path& file) {
  if (named_like_a_secret(path)) return true;
  Result<std::string> head = platform::read_file_head(file, kSecretHeadBytes);
  return head.ok() && holds_secret_text(*head);
}

}  // namespace git
