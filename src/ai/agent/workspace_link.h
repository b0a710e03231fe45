// The workspace as the agent's tools see it: what an open editor shows, writing through
// an editor or to disk, moving files with the open tabs following, the problems the
// language servers published, and reloading editors after a command. The workspace
// implements it over a weak handle of itself; every call happens inside one update on
// the UI thread and gives none (or false) when the workspace is gone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace ai::agent {

class WorkspaceLink {
 public:
  virtual ~WorkspaceLink() = default;
  // The text of the first open editor that shows `path`, unsaved changes included.
  virtual std::optional<std::optional<std::string>> editor_text(
      const std::filesystem::path& path) = 0;
  // Writes `text` through the open editor of `path` (one undo step, then saved) or to
  // disk, creating folders; gives the text that was there before, if any was readable.
  virtual std::optional<Result<std::optional<std::string>>> write_for_agent(
      const std::filesystem::path& path, const std::string& text) = 0;
  // Moves a file or folder; tabs, terminals and project roots under it follow.
  virtual std::optional<Result<void>> move_for_agent(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) = 0;
  // The published problems of the project, or of one file of it, as the agent reads them.
  virtual std::optional<std::string> diagnostics_for_agent(
      const std::filesystem::path& root, const std::optional<std::filesystem::path>& file) = 0;
  // Every open editor reloads its file; then the projects are refreshed.
  virtual bool reload_editors_from_disk() = 0;

  // ---- the project's terminal (a workspace without terminals keeps the defaults) ----
  // The last `lines` lines of the project's terminal; the inner none when it has none.
  virtual std::optional<std::optional<std::string>> terminal_text(const std::filesystem::path& root,
                                                                  size_t lines) {
    (void)root;
    (void)lines;
    return std::optional<std::string>();
  }
  // Types `command` into the project's terminal (starting one when there is none) and
  // starts capturing what follows.
  virtual std::optional<Result<void>> terminal_run(const std::filesystem::path& root,
                                                   const std::string& command, bool interrupt) {
    (void)root;
    (void)command;
    (void)interrupt;
    return Result<void>(err("This project's terminal isn't available."));
  }
  // What the typed command printed so far (when `with_text`) and whether it finished;
  // none without a capture or a terminal.
  struct TerminalPoll {
    std::string text;
    bool finished = false;
  };
  virtual std::optional<TerminalPoll> terminal_poll(const std::filesystem::path& root,
                                                    bool with_text) {
    (void)root;
    (void)with_text;
    return std::nullopt;
  }
  // Ends the capture; its output (empty without one).
  virtual std::string terminal_take_output(const std::filesystem::path& root) {
    (void)root;
    return "";
  }
};

}  // namespace ai::agent
