// The run_command tool: one shell command line run in the project folder without
// input, in its own process group, up to a time limit, answered with a bounded report
// of how it ended and what it printed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ai::tools {

// What a command run gives back.
struct CommandResult {
  std::string output;    // the report for the model; never empty
  bool success = false;  // it ended by itself in time with exit code 0
};

// Runs `command` with the one-line command shell in `folder`, stopping its whole
// process group after `timeout_seconds` or when `cancel` is set. Never fails: a command
// that cannot start is reported in the output.
CommandResult run_command(const std::filesystem::path& folder, std::string_view command,
                          uint32_t timeout_seconds, const std::atomic<bool>* cancel = nullptr);

}  // namespace ai::tools
