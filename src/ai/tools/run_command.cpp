#include "ai/tools/run_command.h"

#include "ai/client/keys.h"
#include "ai/tools/output.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tool_lookup.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::tools {
namespace {

// Bytes of each stream that reach the report: its first two thirds and its last third,
// the end of a build or test log being where it says how it went.
constexpr size_t kShownBytes = 24'576;
constexpr size_t kHeadBytes = 2 * kShownBytes / 3;
constexpr size_t kTailBytes = kShownBytes - kHeadBytes;

// The end of `head` before a character that the cut left incomplete.
size_t whole_characters(const std::string& head) {
  if (head.empty()) return 0;
  const size_t last = ::text::floor_char_boundary(head, head.size() - 1);
  const auto lead = static_cast<unsigned char>(head[last]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return head.size() - last < length ? last : head.size();
}

// One stream as the report shows it: whole when it fits, else its two ends around the
// count of every byte between them.
std::string section(const char* label, const std::string& head, const std::string& tail,
                    size_t dropped) {
  std::string text;
  if (tail.empty() || dropped == 0) {
    text = elide_middle(::text::to_utf8_lossy(head + tail), kShownBytes);
  } else {
    // Neither end starts or stops inside a character.
    const size_t head_end = whole_characters(head);
    const size_t tail_start = ::text::ceil_char_boundary(tail, 0);
    text = join_ends(::text::to_utf8_lossy(head.substr(0, head_end)),
                     dropped + (head.size() - head_end) + tail_start,
                     ::text::to_utf8_lossy(tail.substr(tail_start)));
  }
  if (::text::trim(text).empty()) return "";
  return std::string("--- ") + label + " ---\n" + text + "\n";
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
  for (std::string_view name : client::kKeyVariables) spawn.env_remove.emplace_back(name);
  platform::use_tool_path(spawn);
  platform::RunOptions limits;
  limits.timeout = std::chrono::seconds(timeout_seconds);
  limits.cancel = cancel;
  limits.max_output = kHeadBytes;
  limits.keep_tail = kTailBytes;

  auto ran = platform::run(spawn, limits);
  if (!ran) return {"Couldn't start the command: " + ran.message(), false};
  const platform::Output& out = *ran;
  std::string report = ending(out, timeout_seconds) +
                       section("stdout", out.out, out.out_tail, out.out_dropped) +
                       section("stderr", out.err, out.err_tail, out.err_dropped);
  bool success = !out.timed_out && !out.cancelled && out.status.success();
  return {std::move(report), success};
}

}  // namespace ai::tools
