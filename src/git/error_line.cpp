// Reducing git's error output to the sentence the git panel's notice shows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/split.h"
#include "git/runner.h"
#include "git/text.h"
#include "text/unicode.h"

namespace git {
namespace {

using Lines = std::vector<std::string_view>;

// About eight lines of the notice at the panel's usual width; more pushes the lists away.
constexpr size_t kNoticeLimit = 360;
constexpr std::string_view kMergeConflict = "Merge conflict in ";

bool is_error(std::string_view line) {
  return line.size() >= 6 && (line.starts_with("fatal:") || line.starts_with("error:"));
}

bool is_hint(std::string_view line) {
  return line.starts_with("hint:");
}

bool is_indented(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// The line's text with each run of blanks made one blank.
std::string squeezed(std::string_view line) {
  std::string out;
  for (char c : text::trim(line)) {
    bool blank = c == ' ' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// Ends the text so that another sentence can follow it.
void end_sentence(std::string& text) {
  if (text.empty()) return;
  char last = text.back();
  if (last != '.' && last != '!' && last != '?' && last != ':' && last != ';') text += '.';
}

void add_sentence(std::string& text, std::string_view sentence) {
  if (sentence.empty()) return;
  end_sentence(text);
  if (!text.empty()) text += ' ';
  text += sentence;
}

// The chosen line without its repeated prefixes, trimmed, with a capital first letter.
std::string reduced(std::string_view chosen) {
  while (chosen.starts_with("fatal:")) chosen.remove_prefix(6);
  while (chosen.starts_with("error:")) chosen.remove_prefix(6);
  chosen = text::trim(chosen);
  return chosen.empty() ? std::string() : upper_first(chosen);
}

// "Merge conflict in README.md, notes.txt" from git's "CONFLICT (content): …" lines.
std::string conflicts(const Lines& lines) {
  std::string merged;
  std::string other;
  for (std::string_view line : lines) {
    if (!line.starts_with("CONFLICT (")) continue;
    size_t colon = line.find("): ");
    if (colon == std::string_view::npos) continue;
    std::string_view what = text::trim(line.substr(colon + 3));
    if (what.starts_with(kMergeConflict)) {
      merged += merged.empty() ? std::string(kMergeConflict) : std::string(", ");
      merged += what.substr(kMergeConflict.size());
    } else {
      add_sentence(other, what);
    }
  }
  add_sentence(merged, other);
  return merged;
}

// What a merge that stopped says after its conflicts ("fix conflicts and then commit").
std::string merge_advice(const Lines& lines) {
  std::string text;
  for (std::string_view line : lines) {
    if (line.starts_with("CONFLICT (") || line.starts_with("Auto-merging ")) continue;
    if (line.starts_with("Automatic merge failed") || line.starts_with("The stash entry is kept"))
      add_sentence(text, text::trim(line));
  }
  return text;
}

// After a line ending in a colon: the files git lists under it, then its advice up to
// the next blank line ("Aborting" says nothing the user can act on).
std::string listed_after(const Lines& lines, size_t chosen, std::vector<bool>& used) {
  std::string items;
  size_t i = chosen + 1;
  for (; i < lines.size() && is_indented(lines[i]) && !text::trim(lines[i]).empty(); ++i) {
    if (!items.empty()) items += ", ";
    items += squeezed(lines[i]);
    used[i] = true;
  }
  std::string text = items;
  for (; i < lines.size(); ++i) {
    std::string_view line = text::trim(lines[i]);
    if (line.empty() || is_hint(lines[i]) || is_error(lines[i])) break;
    if (line != "Aborting") add_sentence(text, line);
  }
  return text;
}

// The hint lines as sentences: a blank hint ends a paragraph, and indented hints (the
// commands git suggests) are a list after the sentence that introduces them.
std::string hints(const Lines& lines) {
  std::string text;
  bool in_list = false;
  for (std::string_view line : lines) {
    if (!is_hint(line)) continue;
    std::string_view body = line.substr(5);
    if (body.starts_with(' ')) body.remove_prefix(1);
    if (text::trim(body).empty()) {
      end_sentence(text);
      in_list = false;
      continue;
    }
    bool item = is_indented(body);
    if (!text.empty()) text += item && in_list ? "; " : " ";
    text += squeezed(body);
    in_list = item;
  }
  return text;
}

// The git commands git tells the user to run, on indented lines of their own.
std::string commands(const Lines& lines, const std::vector<bool>& used) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (used[i] || !is_indented(lines[i])) continue;
    std::string command = squeezed(lines[i]);
    if (!command.starts_with("git ")) continue;
    text += text.empty() ? "Run " : "; ";
    text += command;
  }
  return text;
}

// The text cut at a blank so that it fits the notice, marked with "…".
std::string shortened(std::string text) {
  if (text.size() <= kNoticeLimit) return text;
  size_t cut = text.rfind(' ', kNoticeLimit - 1);
  if (cut == std::string::npos || cut < kNoticeLimit / 2) {
    cut = kNoticeLimit - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  text.resize(cut);
  while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == ';'))
    text.pop_back();
  return text + "…";
}

}  // namespace

std::string error_line(std::string_view text, std::string_view out) {
  Lines lines = core::split_lines(text);
  Lines out_lines = core::split_lines(out);
  std::optional<size_t> chosen;
  for (size_t i = 0; i < lines.size() && !chosen; ++i)
    if (is_error(lines[i])) chosen = i;
  std::string conflict = conflicts(out_lines);
  add_sentence(conflict, conflicts(lines));
  if (!chosen && conflict.empty()) {
    // Nothing stopped on an error or a conflict: git's first line says it all.
    std::string first = lines.empty() ? std::string() : reduced(lines.front());
    return first.empty() ? "git failed" : first;
  }
  std::vector<bool> used(lines.size(), false);
  std::string message;
  if (chosen) {
    used[*chosen] = true;
    message = reduced(lines[*chosen]);
    if (message.ends_with(':')) {
      std::string listed = listed_after(lines, *chosen, used);
      if (!listed.empty()) message += " " + listed;
    }
  }
  add_sentence(message, conflict);
  if (!chosen) add_sentence(message, merge_advice(out_lines));
  add_sentence(message, hints(lines));
  add_sentence(message, commands(lines, used));
  if (message.empty()) return "git failed";
  return shortened(std::move(message));
}

}  // namespace git
