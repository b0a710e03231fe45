/*
 * Feeds a document to an external formatter and decides whether what comes back may replace the
 * text. `format_job` is the entry point: `check_formatter` may end the job with an install offer,
 * otherwise `run_formatter` runs the program and turns a failure into a sentence. The StyLua
 * answers are cached process-wide behind a mutex, because jobs run on background threads.
 * Separately, the `map_offset` overloads carry a position from the old text to the new by counting
 * characters that aren't white space, which holds as long as the formatter changes only spacing.
 */
#include "format/runner.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "core/ascii.h"
#include "core/split.h"
#include "platform/process.h"
#include "platform/tool_lookup.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace format {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStyluaInstall =
    "cargo install stylua --locked --force --features luau,lua54,luajit";

// Whether a build of StyLua (its path and modification time) reads Luau.
using LuauKey = std::tuple<fs::path, fs::file_time_type, std::string>;

// Both never destroyed: a format job still running at exit may reach them.
std::mutex& luau_lock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}

std::map<LuauKey, bool>& luau_support() {
  static std::map<LuauKey, bool>& known = *new std::map<LuauKey, bool>;
  return known;
}

// Searches both output streams, since tools differ in where they print their help. The match is
// case-sensitive and ignores the exit status.
bool help_mentions_luau(const fs::path& program) {
  platform::SpawnOptions options;
  options.argv = {program.string(), "--help"};
  platform::use_tool_path(options);
  auto output = platform::run(options);
  // A help run that can't start counts as support: the real run reports the failure.
  if (!output) return true;
  return text::to_utf8_lossy(output->out).find("Luau") != std::string::npos ||
         text::to_utf8_lossy(output->err).find("Luau") != std::string::npos;
}

// Builds a new string, so replaced text isn't scanned again and "\n" can become "\r\n" without
// looping. `from` must not be empty, or the search would never advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  size_t at = 0;
  for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out.append(to);
  }
  out.append(text, at);
  text = std::move(out);
}

}  // namespace

std::optional<FormatterInstall> check_formatter(const FormatterCommand& command) {
  // Other formatters and languages pass without a probe.
  if (command.name != "StyLua" || command.language != "Luau") return std::nullopt;
  std::error_code ec;
  fs::file_time_type modified = fs::last_write_time(command.program, ec);
  // When the time can't be read, the epoch stands in for it, so the answer can still be cached
  // under a stable key.
  if (ec) modified = fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
  // The modification time is part of the key, so a StyLua reinstalled at the same path is probed
  // again.
  LuauKey key{command.program, modified, "Luau"};
  std::optional<bool> known;
  {
    std::lock_guard lock(luau_lock());
    if (auto it = luau_support().find(key); it != luau_support().end()) known = it->second;
  }
  if (!known) {
    // Never run a program while holding the lock.
    known = help_mentions_luau(command.program);
    // Two jobs may probe the same build at once; the later one simply stores its answer over the
    // first.
    std::lock_guard lock(luau_lock());
    luau_support()[key] = *known;
  }
  if (*known) return std::nullopt;
  return FormatterInstall{std::string(kStyluaInstall), "Luau", "StyLua", true};
}

namespace {

// Whether a line of error output says what went wrong, rather than how to call the tool:
// "Error: …", "error: …" or "file:2:14: error: …".
bool states_error(std::string_view line) {
  // Lower-casing makes "Error:" and "ERROR:" count alike.
  std::string lower = core::ascii_lower(line);
  return lower.starts_with("error") || lower.find(": error") != std::string::npos;
}

// `line` with every path inside `root` written relative to it.
std::string relative_to(std::string_view line, const std::optional<fs::path>& root) {
  std::string out(line);
  if (!root || root->empty()) return out;
  std::string prefix = root->lexically_normal().string();
  // The closing slash keeps a sibling folder out: with the root "/w/app", "/w/app/a.lua" becomes
  // "a.lua" while "/w/app2/a.lua" stays whole.
  if (!prefix.ends_with('/')) prefix += '/';
  for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at))
    out.erase(at, prefix.size());
  return out;
}

}  // namespace

// Remembers the first non-blank line while it looks for one that states an error, and stops at the
// first such line. Given "Usage: fmt [file]" and then "error: bad token", the second is quoted.
std::string failure_message(std::string_view name, std::string_view error_output,
                            const std::optional<fs::path>& project_root) {
  std::string_view first;
  std::string_view error;
  for (std::string_view piece : core::split(error_output, "\n")) {
    std::string_view line = text::trim(piece);
    if (line.empty()) continue;
    if (first.empty()) first = line;
    if (states_error(line)) {
      error = line;
      break;
    }
  }
  // Paths are shortened before the cut to 140 characters, so a long project path doesn't use up
  // the room for the reason.
  std::string chosen = relative_to(!error.empty() ? error : first, project_root);
  if (chosen.empty()) chosen = "it failed";
  return std::string(name) + ": " + std::string(text::take_chars(chosen, 140));
}

std::string match_line_endings(std::string_view input, std::string output) {
  const bool input_crlf = input.find("\r\n") != std::string_view::npos;
  const bool output_crlf = output.find("\r\n") != std::string::npos;
  // Expanding only when the output has no "\r\n" at all keeps an existing pair from turning into
  // "\r\r\n". A single "\r\n" in the input is enough to make it count as a CRLF text.
  if (input_crlf && !output_crlf) replace_all(output, "\n", "\r\n");
  if (!input_crlf && output_crlf) replace_all(output, "\r\n", "\n");
  return output;
}

Result<std::string> run_formatter(const FormatterCommand& command, std::string_view text,
                                  std::chrono::milliseconds limit) {
  platform::SpawnOptions options;
  options.argv.push_back(command.program.string());
  options.argv.insert(options.argv.end(), command.args.begin(), command.args.end());
  options.cwd = command.working_dir;
  options.stdin_mode = platform::StdinMode::Pipe;
  platform::use_tool_path(options);
  platform::RunOptions run;
  run.input = std::string(text);
  run.timeout = limit;
  const std::string name(command.name);
  auto output = platform::run(options, run);
  if (!output) return err("Couldn't start " + name + ": " + output.message());
  // The timeout is tested before the exit status, so a stopped program is reported as slow rather
  // than as failed.
  if (output->timed_out) return err(name + " took too long and was stopped.");
  if (!output->status.success()) {
    // Error output that isn't UTF-8 counts as none.
    const std::string_view errors =
        text::is_valid_utf8(output->err) ? std::string_view(output->err) : std::string_view();
    return err(failure_message(name, errors, command.project_root));
  }
  if (!text::is_valid_utf8(output->out)) return err(name + " returned invalid UTF-8.");
  // A formatter that succeeds but prints nothing would otherwise wipe the document. Blank output
  // is accepted only for text that was itself blank.
  if (text::is_blank(output->out) && !text::is_blank(text)) return err(name + " returned nothing.");
  return match_line_endings(text, std::move(output->out));
}

namespace {

// Counts code points, not bytes. Empty text reports that it ends in white space, so the start of a
// document counts as a place right before a token.
size_t count_token_chars(std::string_view text, bool* ends_in_white_space) {
  size_t count = 0;
  bool white = true;
  for (size_t i = 0; i < text.size();) {
    const auto c = text::decode_at(text, i);
    white = text::is_white_space(c.code_point);
    if (!white) ++count;
    i += c.length;
  }
  if (ends_in_white_space) *ends_in_white_space = white;
  return count;
}

// The byte offset of the `n`th (from 1) non-white-space character of `text`: just after
// it, or at its start; the text's length when it has fewer.
size_t nth_token_char(std::string_view text, size_t n, bool after) {
  for (size_t i = 0; i < text.size();) {
    const auto c = text::decode_at(text, i);
    if (!text::is_white_space(c.code_point) && --n == 0) return after ? i + c.length : i;
    i += c.length;
  }
  return text.size();
}

}  // namespace

// The prefix "x=1" has three such characters, so in "x = 1;" the result is 5, just after the "1".
// With none before the position, the result is the start of the text.
size_t map_offset(std::string_view old_prefix, std::string_view new_text) {
  const size_t wanted = count_token_chars(old_prefix, nullptr);
  if (wanted == 0 || new_text.empty()) return 0;
  return nth_token_char(new_text, wanted, true);
}

// In "if a\n  b" at offset 7, right before "b", three characters come before, so the start of the
// fourth is sought: 6 in "if a\n\tb". The prefix overload would give 4, the end of the line above.
size_t map_offset(std::string_view old_text, size_t offset, std::string_view new_text) {
  // An offset past the end is treated as the end, which also keeps `substr` within range.
  offset = std::min(offset, old_text.size());
  const std::string_view prefix = old_text.substr(0, offset);
  bool after_white_space = true;
  const size_t before = count_token_chars(prefix, &after_white_space);
  const bool at_token = offset < old_text.size() &&
                        !text::is_white_space(text::decode_at(old_text, offset).code_point);
  // Inside a token, right after one or before white space, staying behind the preceding character
  // is right, so the prefix overload decides. It also answers 0 for an empty `new_text`.
  if (!at_token || !after_white_space || new_text.empty()) return map_offset(prefix, new_text);
  return nth_token_char(new_text, before + 1, false);
}

// Takes its arguments by value, so the job owns them on its own thread while the document goes on
// changing.
FormatOutcome format_job(FormatterCommand command, std::string text) {
  if (auto offer = check_formatter(command))
    return FormatOutcome{FormatOutcome::NeedsInstall{std::move(*offer)}};
  auto formatted = run_formatter(command, text);
  if (!formatted) return FormatOutcome{FormatOutcome::Failed{formatted.message()}};
  return FormatOutcome{FormatOutcome::Formatted{std::move(*formatted)}};
}

}  // namespace format
