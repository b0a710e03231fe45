/*
 * Each function here packs one blocking call into a lambda and hands it to the app's background
 * executor, so the caller gets a task to await. The lambda owns its inputs, moved in from by-value
 * parameters, because it may run after the calling function has returned. All but one are plain
 * functions that return the executor's task directly. The one that runs a command is a coroutine,
 * since it has to keep a stop flag guarded for as long as someone waits.
 */
#include "ai/agent/tool_tasks.h"

#include <atomic>
#include <memory>
#include <utility>

#include "ai/mcp/registry.h"
#include "ai/mcp/tools.h"
#include "ai/tools/glob.h"
#include "ai/tools/list_dir.h"
#include "ai/tools/read_file.h"
#include "ai/tools/search.h"
#include "gui/app.h"

namespace ai::agent {
namespace {

// Sets the flag when the awaiting task ends, also when it is dropped mid-wait.
class StopOnExit {
 public:
  // The flag is shared with the job on the worker, so it stays alive for whichever of the two ends
  // last.
  explicit StopOnExit(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  // A copy would set the flag at its own destruction, while the command could still be wanted.
  StopOnExit(const StopOnExit&) = delete;
  StopOnExit& operator=(const StopOnExit&) = delete;
  // After a normal finish the store has no effect, because run_command has already returned by
  // then.
  ~StopOnExit() { flag_->store(true); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// The view points into the string held by `text`, which must outlive it. An empty string stays a
// present, empty view; only a missing one gives none.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}  // namespace

gui::Task<Result<std::string>> list_dir_task(gui::App& app, std::filesystem::path root,
                                             std::string path) {
  return app.background(
      [root = std::move(root), path = std::move(path)] { return ai::tools::list_dir(root, path); });
}

gui::Task<Result<std::string>> read_file_task(gui::App& app, std::filesystem::path root,
                                              std::string path, std::optional<uint64_t> start_line,
                                              std::optional<uint64_t> end_line) {
  return app.background([root = std::move(root), path = std::move(path), start_line, end_line] {
    return ai::tools::read_file(root, path, start_line, end_line);
  });
}

gui::Task<Result<std::string>> find_files_task(gui::App& app, std::filesystem::path root,
                                               std::string pattern,
                                               std::optional<std::string> path) {
  return app.background(
      [root = std::move(root), pattern = std::move(pattern), path = std::move(path)] {
        // The view is made inside the lambda, from its own captured string, so it stays valid
        // during the whole call. Made outside, it would point into a parameter that is gone by
        // then.
        return ai::tools::find_files(root, pattern, view_of(path));
      });
}

gui::Task<Result<std::string>> search_task(gui::App& app, std::filesystem::path root,
                                           std::string pattern, std::optional<std::string> path,
                                           std::optional<std::string> glob, bool case_sensitive) {
  return app.background([root = std::move(root), pattern = std::move(pattern),
                         path = std::move(path), glob = std::move(glob), case_sensitive] {
    return ai::tools::search(root, pattern, view_of(path), view_of(glob), case_sensitive);
  });
}

gui::Task<ai::tools::CommandResult> run_command_task(gui::App& app, std::filesystem::path folder,
                                                     std::string command,
                                                     uint32_t timeout_seconds) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // Lives in the coroutine frame, so destroying the frame during the wait below runs its
  // destructor and sets the flag.
  StopOnExit stop(cancel);
  // The job is held in a variable: GCC 12 destroys a temporary in a co_await twice.
  auto job = app.background(
      [folder = std::move(folder), command = std::move(command), timeout_seconds, cancel] {
        // run_command gets only a raw pointer. The captured shared_ptr keeps the flag alive until
        // it returns, even when the awaiting frame is already gone.
        return ai::tools::run_command(folder, command, timeout_seconds, cancel.get());
      });
  ai::tools::CommandResult result = co_await job;
  co_return result;
}

gui::Task<Result<ai::web::SearchOutcome>> web_search_task(gui::App& app, ai::AiConfig config,
                                                          std::string query,
                                                          std::optional<uint64_t> max_results) {
  return app.background([config = std::move(config), query = std::move(query), max_results] {
    return ai::web::web_search(config, query, max_results);
  });
}

gui::Task<Result<std::string>> fetch_url_task(gui::App& app, std::string url, uint64_t offset,
                                              ai::web::FetchOptions options) {
  return app.background([url = std::move(url), offset, options = std::move(options)] {
    return ai::web::fetch_url(url, offset, options);
  });
}

gui::Task<std::vector<ai::mcp::McpTool>> mcp_start_task(
    gui::App& app, std::filesystem::path root, std::optional<std::filesystem::path> global_file,
    uint64_t run) {
  return app.background([root = std::move(root), global_file = std::move(global_file), run] {
    // Only `run` is set; the other options keep their defaults.
    ai::mcp::StartOptions options;
    options.run = run;
    return ai::mcp::start_servers(global_file, root, options);
  });
}

gui::Task<Result<std::string>> mcp_call_task(gui::App& app, std::filesystem::path root,
                                             std::string name, ai::mcp::Json arguments) {
  return app.background(
      [root = std::move(root), name = std::move(name), arguments = std::move(arguments)] {
        return ai::mcp::call_tool(root, name, arguments);
      });
}

}  // namespace ai::agent
