// The read_file tool: a text file as numbered lines ("    1\tfn main() {}"), an optional
// range of them, at most 2000 lines or about 120 KB per answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace ai::tools {

// `text` as numbered lines from `start_line` (0 counts as 1) to `end_line`, inclusive;
// "(empty file)" and "The file has only N lines." are answers too.
std::string format_lines(std::string_view text, std::optional<uint64_t> start_line,
                         std::optional<uint64_t> end_line);

// The file the model named, read as text and numbered.
Result<std::string> read_file(const std::filesystem::path& root, std::string_view path,
                              std::optional<uint64_t> start_line, std::optional<uint64_t> end_line);

}  // namespace ai::tools
