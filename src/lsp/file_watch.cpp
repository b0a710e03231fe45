/*
 * Keeps the file watchers a server registers and decides whether a change on disk is one it asked
 * for. Each glob is translated once into an RE2 expression when its registration is read, so wants
 * only runs compiled matchers over normalized paths. The registrations map is the one shared
 * state: register_from fills it, unregister_from removes from it by id, and wants reads it. The
 * last function builds the params that report the changes.
 */
#include "lsp/file_watch.h"

#include <re2/re2.h>

#include "lsp/uri.h"
#include "text/utf8.h"

namespace lsp {
namespace {

namespace fs = std::filesystem;

// A server's pattern is compiled once per registration; a longer one is not a file glob.
constexpr size_t kMaxPattern = 4096;

// The "[…]" class starting at `at`, as a regular-expression class; none when it has no
// closing bracket (the bracket is then an ordinary character).
std::optional<std::string> char_class(std::string_view pattern, size_t& at) {
  // Only a successful return moves `at`, so after a failure the caller still stands on the bracket
  // and can write it as a literal.
  size_t i = at + 1;
  std::string out = "[";
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    out += '^';
    ++i;
  }
  // A "]" in first place is a member, not the end: "[]a]" becomes "[\]a]", and "[]" alone counts
  // as unclosed.
  const size_t first = i;
  for (; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == ']' && i > first) {
      at = i + 1;
      return out + "]";
    }
    if (c == '/') return std::nullopt;  // a class never spans a separator
    if (c == '\\' || c == '[' || c == ']' || c == '^') out += '\\';
    out += c;
  }
  return std::nullopt;
}

// The expression a glob stands for, or none when its braces don't balance.
std::optional<std::string> glob_expression(std::string_view pattern) {
  std::string expr;
  int depth = 0;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (pattern.substr(i, 3) == "**/") {
      expr += "(?:.*/)?";
      i += 3;
    } else if (pattern.substr(i, 2) == "**") {
      expr += ".*";
      i += 2;
    } else if (c == '*') {
      expr += "[^/]*";
      ++i;
    } else if (c == '?') {
      expr += "[^/]";
      ++i;
    } else if (c == '[') {
      if (auto cls = char_class(pattern, i)) {
        expr += *cls;
      } else {
        expr += "\\[";
        ++i;
      }
    } else if (c == '{') {
      expr += "(?:";
      ++depth;
      ++i;
    } else if (c == '}' && depth > 0) {
      // Braces and commas have their special meaning only inside an open group; outside one, "}"
      // and "," fall through to the literal case.
      expr += ")";
      --depth;
      ++i;
    } else if (c == ',' && depth > 0) {
      expr += "|";
      ++i;
    } else {
      // Quoting goes byte by byte; QuoteMeta leaves bytes at 0x80 and above as they are, so
      // multi-byte characters come through whole.
      expr += re2::RE2::QuoteMeta(pattern.substr(i, 1));
      ++i;
    }
  }
  if (depth > 0) return std::nullopt;
  return expr;
}

// Watchers combine kinds as a mask, where Deleted is 4, although its FileChangeType value is 3. A
// value outside the enum gives 0, which no mask accepts.
uint8_t kind_bit(FileChangeType type) {
  switch (type) {
    case FileChangeType::Created:
      return 1;
    case FileChangeType::Changed:
      return 2;
    case FileChangeType::Deleted:
      return 4;
  }
  return 0;
}

// The text of `path` below `folder` with "/" separators; none when it isn't inside.
std::optional<std::string> below(const fs::path& path, const fs::path& folder) {
  // Both sides are normalized as text without touching the disk, so this also works for a file
  // already deleted.
  const std::string whole = path.lexically_normal().generic_string();
  std::string base = folder.lexically_normal().generic_string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The root keeps its slash, so the separator test below would look one character too far; it
  // gets its own case.
  if (base == "/") return whole.size() > 1 ? std::optional(whole.substr(1)) : std::nullopt;
  // The character after the prefix must be a separator: below "/p", "/p/src/a.ts" gives
  // "src/a.ts", but "/pq/a.ts" gives none. The folder itself gives none too.
  if (whole.size() <= base.size() + 1 || whole.compare(0, base.size(), base) != 0 ||
      whole[base.size()] != '/')
    return std::nullopt;
  return whole.substr(base.size() + 1);
}

// The folder of a relative pattern's "baseUri": a URI, or a workspace folder's object.
std::optional<fs::path> base_folder(const Json& base) {
  const Json& uri = base.is_object() ? member(base, "uri") : base;
  if (auto text = string_of(uri)) return uri_to_path(*text);
  return std::nullopt;
}

}  // namespace

std::optional<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  if (pattern.empty() || pattern.size() > kMaxPattern || !text::is_valid_utf8(pattern))
    return std::nullopt;
  auto expr = glob_expression(pattern);
  if (!expr) return std::nullopt;
  re2::RE2::Options options;
  // File names may contain newlines, so "." has to match them for "**" to cover every path.
  options.set_dot_nl(true);
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(*expr, options);
  // Some globs translate but are not valid expressions, such as "[z-a]" with its reversed range;
  // these are rejected here.
  if (!compiled->ok()) return std::nullopt;
  GlobPattern glob;
  glob.expression_ = std::move(compiled);
  return glob;
}

// The whole path must match, not a part of it. A default-constructed GlobPattern holds no
// expression, so call this only on one that compile returned.
bool GlobPattern::matches(std::string_view path) const {
  return re2::RE2::FullMatch(path, *expression_);
}

std::optional<FileWatchers::Watcher> FileWatchers::read_watcher(const Json& value) {
  const Json& glob = member(value, "globPattern");
  // With no "kind" member the mask stays 7, which means all three kinds.
  Watcher watcher{GlobPattern(), std::nullopt, false, 7};
  std::optional<std::string> pattern;
  if (glob.is_object()) {
    pattern = string_of(member(glob, "pattern"));
    watcher.base = base_folder(member(glob, "baseUri"));
    if (!watcher.base) return std::nullopt;
  } else {
    pattern = string_of(glob);
    watcher.relative = pattern && !pattern->starts_with("/") && !pattern->starts_with("**");
  }
  if (!pattern) return std::nullopt;
  auto compiled = GlobPattern::compile(*pattern);
  if (!compiled) return std::nullopt;
  watcher.glob = std::move(*compiled);
  if (auto kinds = unsigned_of(member(value, "kind"))) watcher.kinds = static_cast<uint8_t>(*kinds);
  return watcher;
}

void FileWatchers::register_from(const Json& params) {
  const Json& registrations = member(params, "registrations");
  if (!registrations.is_array()) return;
  for (const Json& registration : registrations) {
    if (member(registration, "method") != "workspace/didChangeWatchedFiles") continue;
    auto id = string_of(member(registration, "id"));
    const Json& watchers = member(member(registration, "registerOptions"), "watchers");
    if (!id || !watchers.is_array()) continue;
    std::vector<Watcher> read;
    for (const Json& w : watchers)
      if (auto watcher = read_watcher(w)) read.push_back(std::move(*watcher));
    // Registering an id again replaces its earlier watchers instead of adding to them.
    registrations_.insert_or_assign(*id, std::move(read));
  }
}

void FileWatchers::unregister_from(const Json& params) {
  // The protocol spells the member this way.
  const Json& gone = member(params, "unregisterations");
  if (!gone.is_array()) return;
  for (const Json& registration : gone)
    if (auto id = string_of(member(registration, "id"))) registrations_.erase(*id);
}

bool FileWatchers::wants(const FileChange& change, const fs::path& root) const {
  const uint8_t bit = kind_bit(change.type);
  const std::string absolute = change.path.lexically_normal().generic_string();
  const std::optional<std::string> in_root = below(change.path, root);
  for (const auto& [id, watchers] : registrations_) {
    for (const Watcher& w : watchers) {
      if ((w.kinds & bit) == 0) continue;
      if (w.base) {
        auto rest = below(change.path, *w.base);
        if (rest && w.glob.matches(*rest)) return true;
        // A pattern with a base folder is tested against that base alone, never against the
        // absolute path or the root.
        continue;
      }
      if (w.glob.matches(absolute)) return true;
      if (w.relative && in_root && w.glob.matches(*in_root)) return true;
    }
  }
  return false;
}

Json did_change_watched_files_params(const std::vector<FileChange>& changes) {
  // Starting from an explicit array makes an empty list go out as [] and not null.
  Json list = Json::array();
  for (const FileChange& change : changes) {
    Json entry = Json::object();
    entry["uri"] = path_to_uri(change.path);
    entry["type"] = static_cast<int>(change.type);
    list.push_back(std::move(entry));
  }
  Json params = Json::object();
  params["changes"] = std::move(list);
  return params;
}

}  // namespace lsp
