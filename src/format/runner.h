// Running one external formatter over a document's text on a background thread: the
// whole text goes in on standard input, the formatted text comes back on standard
// output with the input's line endings, and every failure becomes one sentence. Also
// the one check made before a run: whether the installed StyLua reads Luau.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"
#include "format/table.h"

namespace format {

// What a formatting job produced.
struct FormatOutcome {
  struct Formatted {
    std::string text;
  };
  struct Failed {
    std::string message;
  };
  struct NeedsInstall {
    FormatterInstall offer;
  };
  std::variant<Formatted, Failed, NeedsInstall> value;
};

// How long a formatter may run before it is stopped.
inline constexpr std::chrono::milliseconds kRunLimit{8000};

// The background job of an external formatting request: the StyLua check, then the run.
FormatOutcome format_job(FormatterCommand command, std::string text);

// None when the formatter may run; a reinstall offer when it can't read the language.
std::optional<FormatterInstall> check_formatter(const FormatterCommand& command);

// The formatted text, or a sentence for the user. Blocks for at most `limit`.
Result<std::string> run_formatter(const FormatterCommand& command, std::string_view text,
                                  std::chrono::milliseconds limit = kRunLimit);

// "{name}: {line, at most 140 characters}": the first non-blank line of the error output
// that states an error ("error" opens it or follows a colon), else its first non-blank
// line; a usage banner gives way to the reason. Paths inside `project_root` read
// relative to it.
std::string failure_message(std::string_view name, std::string_view error_output,
                            const std::optional<std::filesystem::path>& project_root = {});

// `output` with the line endings of `input` ("\r\n" or "\n"); a lone "\r" is kept.
std::string match_line_endings(std::string_view input, std::string output);

// Where a position lies in the formatted text: just after the character of `new_text`
// that has as many non-white-space characters before it as `old_prefix` has, so a
// cursor stays after the same token when only spacing changed. A byte offset.
size_t map_offset(std::string_view old_prefix, std::string_view new_text);
// The same for a position `offset` of `old_text`, except that a position right before a
// token (white space or nothing before it) stays right before that token, so a cursor at
// the start of an indented line keeps its line.
size_t map_offset(std::string_view old_text, size_t offset, std::string_view new_text);

}  // namespace format
