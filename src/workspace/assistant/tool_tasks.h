// The agent's blocking tool executors as tasks on the background executor: each task
// owns copies of its inputs, runs its executor once on a worker and hands the result
// back unchanged to the UI-thread code that awaits it. Dropping a command's task stops
// the command and its whole process group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ai/tools/run_command.h"
#include "core/result.h"
#include "gui/app.h"

namespace workspace::assistant {

gui::Task<Result<std::string>> list_dir_task(gui::App& app, std::filesystem::path root,
                                             std::string path);

gui::Task<Result<std::string>> read_file_task(gui::App& app, std::filesystem::path root,
                                              std::string path, std::optional<uint64_t> start_line,
                                              std::optional<uint64_t> end_line);

gui::Task<Result<std::string>> find_files_task(gui::App& app, std::filesystem::path root,
                                               std::string pattern,
                                               std::optional<std::string> path);

gui::Task<Result<std::string>> search_task(gui::App& app, std::filesystem::path root,
                                           std::string pattern, std::optional<std::string> path,
                                           std::optional<std::string> glob, bool case_sensitive);

gui::Task<ai::tools::CommandResult> run_command_task(gui::App& app, std::filesystem::path folder,
                                                     std::string command, uint32_t timeout_seconds);

}  // namespace workspace::assistant
