// The nineteen static language descriptors (comment delimiters, word lists, quote
// characters and the tokenizer's switches) and the choice of one for a file path.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace syntax {

// The opener and closer of a block comment.
struct BlockComment {
  std::string_view open;
  std::string_view close;
};

// A static, read-only description of one file type; records are shared by reference.
struct Language {
  std::optional<BlockComment> block_comment{};
  std::optional<std::string_view> line_comment{};
  // Unique display name; other parts key their tables on it ("Rust", "C++", ...).
  std::string_view name{};
  std::span<const std::string_view> keywords{};
  std::span<const std::string_view> constants{};
  std::span<const std::string_view> types{};
  // Each byte opens a string that the same byte closes.
  std::string_view quotes{};
  // "[[", "[==[" open long strings and "--[[" long comments, closed by "]]", "]==]".
  bool long_brackets = false;
  // A string of any quote but the apostrophe, open at a line's end, goes on.
  bool multiline_strings = false;
  // "'a" is a lifetime, and "name!" counts as a call.
  bool lifetimes_and_macros = false;
  // "#" lines are headings and lines starting with three backticks are fences.
  bool markdown = false;
};

// Every record, "Plain Text" first.
std::span<const Language> all_languages();

// The record for a path by its file name and extension; "Plain Text" when none fits.
const Language& language_for_path(const std::filesystem::path& path);

}  // namespace syntax
