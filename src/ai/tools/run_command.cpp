#include "ai/tools/run_command.h"

#include "ai/tools/output.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tool_lookup.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::tools {
namespace {

// Bytes kept of each stream; the rest is read and dropped.
constexpr size_t kKeptBytes = 98'304;
// Bytes of each stream that reach the report.
constexpr size_t kShownBytes = 24'576;

std::string section(const char* label, const std::string& bytes) {
  std::string text = ::text::to_utf8_lossy(bytes);
  if (::text::trim(text).empty()) return "";
  return std::string("--- ") + label + " ---\n" + elide_middle(text, kShownBytes) + "\n";
}

std::string ending(const platform::Output& out, uint32_t timeout_seconds) {
  if (out.timed_out)
    return "The command timed out after " + std::to_string(timeout_seconds) +
           "s and was stopped.\n";
  if (out.cancelled) return "The command was cancelled and stopped.\n";
  if (out.status.signal != 0) return out.status.describe() + "\n";
  return "exit code: " + std::to_string(out.status.code) + "\n";
}

}  // namespace

CommandResult run_command(const std::filesystem::path& folder, std::string_view command,
                          uint32_t timeout_seconds, const std::atomic<bool>* cancel) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return {"Couldn't start the command: the folder “" + platform::to_slash(folder) +
                "” doesn't exist.",
            false};
  const platform::CommandShell& shell = platform::command_shell();
  platform::SpawnOptions spawn;
  spawn.argv.push_back(shell.program.native());
  spawn.argv.insert(spawn.argv.end(), shell.args.begin(), shell.args.end());
  spawn.argv.emplace_back(command);
  spawn.cwd = folder;
  platform::use_tool_path(spawn);
  platform::RunOptions limits;
  limits.timeout = std::chrono::seconds(timeout_seconds);
  limits.cancel = cancel;
  limits.max_output = kKeptBytes;

  auto ran = platform::run(spawn, limits);
  if (!ran) return {"Couldn't start the command: " + ran.message(), false};
  const platform::Output& out = *ran;
  std::string report =
      ending(out, timeout_seconds) + section("stdout", out.out) + section("stderr", out.err);
  bool success = !out.timed_out && !out.cancelled && out.status.success();
  return {std::move(report), success};
}

}  // namespace ai::tools
