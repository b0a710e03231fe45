#include "workspace/problems/index.h"

#include <algorithm>
#include <tuple>

#include "text/utf8.h"

namespace workspace::problems {

namespace fs = std::filesystem;
using lsp::DiagnosticSeverity;

namespace {

int severity_rank(DiagnosticSeverity s) {
  switch (s) {
    case DiagnosticSeverity::Error:
      return 0;
    case DiagnosticSeverity::Warning:
      return 1;
    default:
      return 2;
  }
}

std::string display_path_of(const fs::path& path, const fs::path& root) {
  fs::path rel;
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end() && p != path.end(); ++r) {
    if (r->empty()) continue;
    ++p;
  }
  for (; p != path.end(); ++p) rel /= *p;
  return text::to_utf8_lossy(rel.native());
}

// A server rooted inside the project, with its entity's id.
struct Held {
  gui::EntityId id;
  const lsp::LanguageServer* server;
};
using HeldServers = std::vector<Held>;

// The servers rooted inside `root`, in the registry's order.
HeldServers servers_in(const servers::ServerRegistry& servers, const fs::path& root,
                       const gui::App& app) {
  HeldServers out;
  for (const auto& entity : servers.servers()) {
    const lsp::LanguageServer& server = entity.read(app);
    if (servers::is_inside(server.root(), root)) out.push_back({entity.id(), &server});
  }
  return out;
}

// Files with errors first, then by display path (and path, should two read alike).
bool group_before(const ProblemGroup& a, const ProblemGroup& b) {
  const bool ea = a.error_count > 0, eb = b.error_count > 0;
  if (ea != eb) return ea;
  return std::tie(a.display_path, a.path) < std::tie(b.display_path, b.path);
}

// The group of `path` from what `servers` hold for it, in their order; none when they
// hold nothing but hints. The diagnostics are copied over those of `reuse` (the file's
// last group), whose strings mostly have room for them already.
std::optional<ProblemGroup> group_of(const HeldServers& servers, const fs::path& path,
                                     const fs::path& root,
                                     std::vector<lsp::Diagnostic> reuse = {}) {
  // Sorted by reference, then copied once, in order.
  std::vector<const lsp::Diagnostic*> kept;
  for (const Held& held : servers)
    for (const lsp::Diagnostic& d : held.server->diagnostics_for(path))
      if (d.severity != DiagnosticSeverity::Hint) kept.push_back(&d);
  if (kept.empty()) return std::nullopt;
  const auto key = [](const lsp::Diagnostic* d) {
    return std::tuple(severity_rank(d->severity), d->range.start.line,
                      d->range.start.character.value);
  };
  std::stable_sort(
      kept.begin(), kept.end(),
      [&](const lsp::Diagnostic* a, const lsp::Diagnostic* b) { return key(a) < key(b); });
  ProblemGroup g;
  g.path = path;
  g.display_path = display_path_of(path, root);
  g.diagnostics = std::move(reuse);
  g.diagnostics.resize(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    g.diagnostics[i] = *kept[i];
    if (kept[i]->severity == DiagnosticSeverity::Error) ++g.error_count;
    if (kept[i]->severity == DiagnosticSeverity::Warning) ++g.warning_count;
  }
  return g;
}

// Every file inside `root` that one of `servers` holds diagnostics for.
std::set<fs::path> files_of(const HeldServers& servers, const fs::path& root) {
  std::set<fs::path> out;
  for (const Held& held : servers)
    for (const auto& [path, diagnostics] : held.server->diagnostics())
      if (servers::is_inside(path, root)) out.insert(path);
  return out;
}

std::vector<ProblemGroup> groups_of(const HeldServers& servers, const fs::path& root) {
  std::vector<ProblemGroup> groups;
  for (const fs::path& path : files_of(servers, root))
    if (auto g = group_of(servers, path, root)) groups.push_back(std::move(*g));
  std::sort(groups.begin(), groups.end(), group_before);
  return groups;
}

}  // namespace

std::vector<ProblemGroup> collect_problems(const servers::ServerRegistry& servers,
                                           const fs::path& root, const gui::App& app) {
  return groups_of(servers_in(servers, root, app), root);
}

void ProblemIndex::note_server(gui::EntityId id, const lsp::LanguageServer& server) {
  if (contributing_.count(id) && server.diagnostics().empty()) built_ = false;
}

const std::vector<ProblemGroup>& ProblemIndex::groups(const servers::ServerRegistry& servers,
                                                      const fs::path& root, const gui::App& app) {
  std::vector<gui::EntityId> ids;
  for (const auto& entity : servers.servers()) ids.push_back(entity.id());
  const HeldServers held = servers_in(servers, root, app);
  auto note_contributors = [&](const fs::path& path) {
    for (const Held& h : held)
      if (!h.server->diagnostics_for(path).empty()) contributing_.insert(h.id);
  };
  if (!built_ || root != root_ || ids != servers_) {
    built_ = true;
    root_ = root;
    servers_ = std::move(ids);
    dirty_.clear();
    contributing_.clear();
    groups_ = groups_of(held, root);
    for (ProblemGroup& g : groups_) g.revision = next_revision_++;
    for (const ProblemGroup& g : groups_) note_contributors(g.path);
    return groups_;
  }
  for (const fs::path& path : dirty_) {
    std::vector<lsp::Diagnostic> last = take_group(path);
    if (!servers::is_inside(path, root)) continue;
    auto g = group_of(held, path, root, std::move(last));
    if (!g) continue;
    g->revision = next_revision_++;
    note_contributors(path);
    groups_.insert(std::upper_bound(groups_.begin(), groups_.end(), *g, group_before),
                   std::move(*g));
  }
  dirty_.clear();
  return groups_;
}

std::vector<lsp::Diagnostic> ProblemIndex::take_group(const fs::path& path) {
  // A file's group is under the same spelling as its publications nearly always, and text
  // compares far faster than a path's parts do; at most one group matches either way.
  auto it = std::find_if(groups_.begin(), groups_.end(),
                         [&](const ProblemGroup& g) { return g.path.native() == path.native(); });
  if (it == groups_.end())
    it = std::find_if(groups_.begin(), groups_.end(),
                      [&](const ProblemGroup& g) { return g.path == path; });
  if (it == groups_.end()) return {};
  std::vector<lsp::Diagnostic> out = std::move(it->diagnostics);
  groups_.erase(it);
  return out;
}

}  // namespace workspace::problems
