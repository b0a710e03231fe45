/*
 * Collects the material for an AI commit message and tidies the reply. Git's diff first passes
 * through the section filter, then takes on the names of untracked files, and is cut to size last;
 * the latest subjects are read beside it. The prompt builder joins both into a system and a user
 * message, and the cleaner works on the text that comes back. A git command that fails reads as
 * empty text, so a message can still be asked for with whatever is left.
 */
#include "workspace/git_panel/commit_message.h"

#include <algorithm>

#include "core/split.h"
#include "git/output_text.h"
#include "git/runner.h"
#include "git/secrets.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace workspace::git_panel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDiffHeader = "diff --git ";
constexpr std::string_view kNextDiffHeader = "\ndiff --git ";
constexpr std::string_view kCutMarker = "\n\u2026 (diff cut short)";
constexpr std::string_view kFence = "```";

std::string read(const fs::path& folder, const git::Args& args) {
  std::optional<std::string> out = git::run(folder, args);
  return out ? git::output_text(std::move(*out)) : std::string();
}

// The file a "diff --git a/x b/x" line names: its last part is the new name's.
bool secret_header(std::string_view line) {
  while (!line.empty() && (line.back() == '"' || line.back() == '\r')) line.remove_suffix(1);
  return git::may_hold_secrets(line, "");
}

std::string_view trim_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

// Whether a file's section of git's diff (its header line, then the rest) must be
// withheld: by its name, by the name it had before a rename or copy, or by what its
// lines, old and new, show.
bool secret_section(std::string_view header, std::string_view rest) {
  if (secret_header(header)) return true;
  std::string lines;
  bool in_hunk = false;
  for (std::string_view line : core::split_lines(rest)) {
    if (line.starts_with("@@")) {
      // From the first "@@" on, lines are file content, so a content line that happens to read
      // like a rename is not taken for one.
      in_hunk = true;
    } else if (!in_hunk) {
      for (std::string_view former : {"rename from ", "copy from "})
        if (line.starts_with(former) &&
            git::may_hold_secrets(trim_quotes(text::trim_end(line.substr(former.size()))), ""))
          return true;
    } else if (lines.size() < git::kSecretHeadBytes && !line.empty() && line[0] != '\\') {
      // Drops the column that marks a line as added, removed or context, so "+KEY=1" is examined
      // as "KEY=1". The size is tested before appending, so the last line may run past the bound.
      // Lines starting with a backslash are git's own remarks, not content.
      lines += line.substr(1);
      lines += '\n';
    }
  }
  return git::may_hold_secrets("", lines);
}

}  // namespace

std::string withhold_secret_sections(std::string_view diff) {
  std::string out;
  out.reserve(diff.size());
  size_t start = 0;
  while (start < diff.size()) {
    // A section runs from its "diff --git" line to the next one.
    size_t next = diff.find(kNextDiffHeader, start);
    // Steps over the newline that the pattern starts with: the section keeps its final newline and
    // the next one starts right at "diff --git". Content lines in a hunk carry a leading marker
    // column, so they cannot match.
    next = next == std::string_view::npos ? diff.size() : next + 1;
    const std::string_view section = diff.substr(start, next - start);
    start = next;
    const size_t header_end = std::min(section.find('\n'), section.size());
    const std::string_view header = section.substr(0, header_end);
    if (!header.starts_with(kDiffHeader) ||
        !secret_section(text::trim_end(header), section.substr(header_end))) {
      out += section;
      continue;
    }
    out += header;
    out += '\n';
    out += git::kWithheldNotice;
    out += '\n';
  }
  return out;
}

std::string cut_diff(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  // A limit inside a multi-byte character backs up to its start: "aé" is 3 bytes, and a limit of 2
  // keeps only "a". The marker comes on top, so the result can be longer than the limit.
  text.resize(text::floor_char_boundary(text, limit));
  text += kCutMarker;
  return text;
}

ChangesContext changes_diff_text(const fs::path& folder, bool staged, size_t limit) {
  ChangesContext context;
  // Colour codes or an external diff tool would change the header lines that the section filter
  // looks for, so both are turned off.
  context.diff = withhold_secret_sections(
      read(folder, {"diff", "--no-color", "--no-ext-diff", "-U2", staged ? "--cached" : "HEAD"}));
  if (!staged) {
    const std::string untracked = read(folder, {"ls-files", "--others", "--exclude-standard"});
    size_t named = 0;
    for (std::string_view name : core::split_lines(untracked)) {
      // Compares before counting: with kUntrackedNamed at 40, the 41st name ends the loop.
      if (named++ == kUntrackedNamed) break;
      context.diff += "\nnew file: ";
      context.diff += name;
    }
  }
  // Cutting last makes the limit cover the names too; they stand at the end, so a long diff pushes
  // them out first.
  context.diff = cut_diff(std::move(context.diff), limit);
  const std::string log = read(folder, {"log", "-n12", "--format=%s"});
  for (std::string_view subject : core::split_lines(log)) context.subjects.emplace_back(subject);
  return context;
}

std::vector<ai::client::Message> commit_message_prompt(const ChangesContext& context) {
  std::string subjects;
  for (const std::string& s : context.subjects) {
    if (!subjects.empty()) subjects += '\n';
    subjects += s;
  }
  if (context.subjects.empty()) subjects = "(none yet)";
  return {ai::client::Message::system(std::string(kCommitSystemMessage)),
          ai::client::Message::user("Recent commit subjects:\n" + subjects + "\n\nThe changes:\n" +
                                    context.diff)};
}

std::string clean_commit_message(std::string_view reply) {
  std::string_view text = text::trim(reply);
  if (text.starts_with(kFence)) {
    const size_t newline = text.find('\n', kFence.size());
    // Drops the whole opening line, since a fence may carry a language word: "```text", "Fix x",
    // "```" on three lines ends as "Fix x". A fence with no line after it leaves an empty message.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  }
  text = text::trim_end(text);
  if (text.ends_with(kFence)) text.remove_suffix(kFence.size());
  return std::string(text::trim(trim_quotes(text::trim(text))));
}

}  // namespace workspace::git_panel
