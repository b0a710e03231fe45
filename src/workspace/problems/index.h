// The problems of a project grouped by file: gathered from its language servers at once
// (`collect_problems`), or kept between frames by a `ProblemIndex` that rebuilds only the
// files the servers published for.
#pragma once

#include <filesystem>
#include <set>
#include <vector>

#include "gui/forward.h"
#include "lsp/server.h"
#include "workspace/problems/group.h"
#include "workspace/servers/lsp_host.h"

namespace workspace {
class Orvane;
}

namespace workspace::problems {

// The diagnostics (hints left out) that the servers rooted inside `root` hold for files
// inside `root`, one group per file: files with errors first, then by display path;
// within a file by severity, line and character.
std::vector<ProblemGroup> collect_problems(const servers::ServerRegistry& servers,
                                           const std::filesystem::path& root, const gui::App& app);
// The same for the root view's active project; empty without one.
std::vector<ProblemGroup> collect_problems(const Orvane& ws, const gui::App& app);

// The groups `collect_problems` gives, kept between frames so that a frame neither copies
// nor sorts diagnostics: built whole for a new root or a new set of servers, then only
// the files the servers published for since.
class ProblemIndex {
 public:
  // A server published new diagnostics for `path`.
  void mark_file(const std::filesystem::path& path) { dirty_.insert(path); }
  // A server changed otherwise; one that dropped the diagnostics it gave has all rebuilt.
  void note_server(gui::EntityId id, const lsp::LanguageServer& server);
  // The groups of `root`, brought up to date first.
  const std::vector<ProblemGroup>& groups(const servers::ServerRegistry& servers,
                                          const std::filesystem::path& root, const gui::App& app);

 private:
  // Removes the group of `path`, if any, handing back its diagnostics.
  std::vector<lsp::Diagnostic> take_group(const std::filesystem::path& path);

  bool built_ = false;
  std::filesystem::path root_;
  std::vector<gui::EntityId> servers_;
  std::set<gui::EntityId> contributing_;  // servers whose diagnostics the groups hold
  std::set<std::filesystem::path> dirty_;
  std::vector<ProblemGroup> groups_;
  uint64_t next_revision_ = 1;
};

// The active project's groups from the root view's index; empty without a project.
const std::vector<ProblemGroup>& problem_groups(const Orvane& ws, const gui::App& app);

}  // namespace workspace::problems
