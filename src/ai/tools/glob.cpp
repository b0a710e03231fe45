/*
 * Turns a glob into an anchored RE2 expression and lists the project files it matches. find_files
 * compiles the pattern through glob_regex, which trims it and has translate build the expression,
 * then draws entries from a ProjectWalk one by one and tests each display path with Glob::matches.
 * A bad pattern or start folder returns its error before the walk begins. One limit bounds the
 * entries examined, another the paths kept.
 */
#include "ai/tools/glob.h"

#include <algorithm>
#include <vector>

#include "ai/tools/project_paths.h"
#include "ai/tools/walk.h"
#include "text/unicode.h"

namespace ai::tools {
namespace {

constexpr size_t kMaxCandidates = 20'000;
constexpr size_t kMaxResults = 200;

// The expression a glob stands for, or the reason it has none.
Result<std::string> translate(std::string_view pattern) {
  std::string expr = "^";
  int depth = 0;
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '*') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '*') {
        if (i + 2 < pattern.size() && pattern[i + 2] == '/') {
          expr += "(?:.*/)?";
          i += 3;
        } else {
          expr += ".*";
          i += 2;
        }
      } else {
        expr += "[^/]*";
        ++i;
      }
      continue;
    }
    if (c == '?') {
      expr += "[^/]";
    } else if (c == '{') {
      expr += "(?:";
      ++depth;
    } else if (c == '}' && depth > 0) {
      expr += ")";
      --depth;
    } else if (c == ',' && depth > 0) {
      // Outside braces a comma, like a stray }, is quoted below and stands for itself.
      expr += "|";
    } else {
      // Steps by whole characters, so a multi-byte one is never split between two quoted parts.
      const size_t length = ::text::decode_at(pattern, i).length;
      expr += re2::RE2::QuoteMeta(pattern.substr(i, length));
      i += length;
      continue;
    }
    ++i;
  }
  if (depth > 0) return err("The pattern has an unclosed {.");
  return expr + "$";
}

}  // namespace

bool Glob::matches(std::string_view display_path) const {
  std::string_view subject = display_path;
  if (!has_slash) {
    size_t slash = subject.rfind('/');
    if (slash != std::string_view::npos) subject.remove_prefix(slash + 1);
  }
  return re2::RE2::FullMatch(subject, *expression);
}

Result<Glob> glob_regex(std::string_view pattern) {
  std::string_view rest = ::text::trim(pattern);
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest.empty()) return err("The pattern is empty.");
  auto expr = translate(rest);
  if (!expr) return expr.error();
  re2::RE2::Options options;
  options.set_case_sensitive(false);
  // Lets the ".*" of a ** cross a line break in a file name.
  options.set_dot_nl(true);
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(*expr, options);
  if (!compiled->ok()) return err("Invalid pattern: " + compiled->error());
  // Looks at the stripped pattern, so "./a.ts" counts as having no slash and matches a.ts in any
  // folder.
  return Glob{std::move(compiled), rest.find('/') != std::string_view::npos};
}

Result<std::string> find_files(const std::filesystem::path& root, std::string_view pattern,
                               std::optional<std::string_view> path) {
  auto glob = glob_regex(pattern);
  if (!glob) return glob.error();
  auto start = walk_start(root, path);
  if (!start) return start.error();
  ProjectWalk walk(root, *start);
  std::vector<std::string> found;
  bool cut = false;
  for (size_t examined = 0; examined < kMaxCandidates; ++examined) {
    std::optional<WalkEntry> entry = walk.next();
    if (!entry) break;
    if (!glob->matches(entry->display)) continue;
    // Only a 201st match sets the flag; exactly 200 give no note.
    if (found.size() == kMaxResults) {
      cut = true;
      break;
    }
    found.push_back(std::move(entry->display));
  }
  if (found.empty()) return std::string("No files match.");
  std::sort(found.begin(), found.end());
  std::string out;
  for (const std::string& f : found) out += (out.empty() ? "" : "\n") + f;
  if (cut)
    out +=
        "\n… stopped after " + std::to_string(kMaxResults) + " files; narrow the pattern or path.";
  return out;
}

}  // namespace ai::tools
