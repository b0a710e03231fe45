/*
 * Turns path texts into absolute paths checked against the project root, working on lists of
 * component names rather than on raw strings. resolve_path makes the text absolute and normal with
 * given_path, follows links with resolve_links, and then compares the result with the canonical
 * root. The comparison must come after the links are followed, since a path that looks inside by
 * its text may lead elsewhere.
 */
#include "ai/tools/project_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "platform/paths.h"
#include "text/unicode.h"

namespace ai::tools {
namespace {

// Links followed on one path before it counts as a loop (the kernel's own limit).
constexpr int kMaxLinkHops = 40;

// Only the names are kept, so a caller that needs to know whether the path was absolute must ask
// the path itself. The empty part that a trailing slash yields is dropped.
std::vector<std::string> names_of(const fs::path& path) {
  std::vector<std::string> names;
  for (const fs::path& part : path.relative_path()) {
    std::string name = part.string();
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

fs::path join_names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += "/" + n;
  return text.empty() ? fs::path("/") : fs::path(text);
}

std::optional<std::string> read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    // readlink cuts a long target without an error and adds no terminator, so a full buffer may be
    // incomplete: a 256-byte target is read again with 512.
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The remainder of `path` below `base` joined with "/", or none when outside.
std::optional<std::string> relative_text(const fs::path& path, const fs::path& base) {
  // Whole names are compared, so /p/src lies outside /p/s. A path equal to its base gives an empty
  // text, which is a result and not none.
  std::vector<std::string> p = names_of(path), b = names_of(base);
  if (path.is_absolute() != base.is_absolute() || p.size() < b.size()) return std::nullopt;
  for (size_t i = 0; i < b.size(); ++i)
    if (p[i] != b[i]) return std::nullopt;
  std::string rest;
  for (size_t i = b.size(); i < p.size(); ++i) rest += (rest.empty() ? "" : "/") + p[i];
  return rest;
}

}  // namespace

bool path_within(const fs::path& path, const fs::path& base) {
  return relative_text(path, base).has_value();
}

fs::path lexically_normal(const fs::path& path) {
  std::vector<std::string> kept;
  for (const std::string& name : names_of(path)) {
    if (name == ".") continue;
    if (name == "..") {
      // In a relative path a leading .. must stay, as nothing is known above it: ../a/../b becomes
      // ../b, while /../b becomes /b.
      if (!kept.empty() && (path.is_absolute() || kept.back() != "..")) {
        kept.pop_back();
      } else if (!path.is_absolute()) {
        kept.push_back(name);
      }
      continue;
    }
    kept.push_back(name);
  }
  if (path.is_absolute()) return join_names(kept);
  fs::path out;
  for (const std::string& n : kept) out /= n;
  return out;
}

std::optional<fs::path> resolve_links(const fs::path& absolute_path) {
  std::vector<std::string> names = names_of(absolute_path);
  std::deque<std::string> pending(names.begin(), names.end());
  // While missing is false, kept names a path free of links, so dropping its last name for ..
  // reaches the real parent.
  std::vector<std::string> kept;
  bool missing = false;
  int hops = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    if (missing) {
      kept.push_back(std::move(name));
      continue;
    }
    std::string candidate = join_names(kept).native();
    candidate += (candidate == "/" ? "" : "/") + name;
    struct stat st;
    if (::lstat(candidate.c_str(), &st) != 0) {
      // From here on nothing exists (or nothing can be looked at): keep the names.
      missing = true;
      kept.push_back(std::move(name));
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      kept.push_back(std::move(name));
      continue;
    }
    if (++hops > kMaxLinkHops) return std::nullopt;
    std::optional<std::string> target = read_link(candidate);
    if (!target) {
      missing = true;
      kept.push_back(std::move(name));
      continue;
    }
    // A dangling link is followed too: a file created through it lands at its target.
    fs::path target_path(*target);
    // The target's names go ahead of the rest. With /p/l/x and l pointing to ../q, kept is p and
    // pending becomes .., q, x, which ends as /q/x.
    std::vector<std::string> target_names = names_of(target_path);
    pending.insert(pending.begin(), target_names.begin(), target_names.end());
    if (target_path.is_absolute()) kept.clear();
  }
  return platform::simplified(join_names(kept));
}

fs::path canonical_root(const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  return ec ? root : platform::simplified(canonical);
}

fs::path given_path(const fs::path& root, std::string_view text) {
  const std::string trimmed(::text::trim(text));
  const fs::path absolute_root = lexically_normal(fs::absolute(root));
  if (trimmed.empty() || trimmed == ".") return absolute_root;
  if (trimmed.front() == '/') return lexically_normal(trimmed);
  return lexically_normal(absolute_root / trimmed);
}

Result<fs::path> resolve_path(const fs::path& root, std::string_view text) {
  const std::string trimmed(::text::trim(text));
  const fs::path absolute_root = lexically_normal(fs::absolute(root));
  const fs::path normal = given_path(root, text);
  std::optional<fs::path> resolved = resolve_links(normal);
  if (!resolved) return err("Can't resolve “" + trimmed + "”.");
  // Both sides have their links followed here: with a root /l that links to /d, the text a
  // resolves to /d/a and lies within /d.
  if (path_within(*resolved, canonical_root(absolute_root))) return *resolved;
  // When the text itself stays inside the root, a link must have led out, hence the other message.
  if (!path_within(normal, absolute_root)) return err("“" + trimmed + "” is outside the project.");
  return err("“" + trimmed + "” points outside the project.");
}

Result<fs::path> walk_start(const fs::path& root, std::optional<std::string_view> text) {
  if (!text || ::text::trim(*text).empty()) return canonical_root(root);
  return resolve_path(root, *text);
}

std::string display_path(const fs::path& root, const fs::path& path) {
  // The root as given is tried first; a path that came from resolve_path may carry the canonical
  // prefix instead.
  if (auto rest = relative_text(path, root)) return platform::to_slash(*rest);
  if (auto rest = relative_text(path, canonical_root(root))) return platform::to_slash(*rest);
  return platform::to_slash(path);
}

}  // namespace ai::tools
