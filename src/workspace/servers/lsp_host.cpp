/*
 * Keeps one language server per root and server id, and decides for each editor's file whether to
 * reuse, start or restart one. `ensure` finds the innermost project, then the server's root in it,
 * and looks that key up; `start` creates the server and subscribes to its events. Those
 * subscriptions offer an install after a failed start and take the first disk record once the
 * server is ready. Later disk comparisons and the program's own writes both reach servers through
 * `tell_servers_of_changes`. The busy dot at the end is separate: a pulsing mark that repaints
 * itself while drawn.
 */
#include "workspace/servers/lsp_host.h"

#include <cmath>
#include <numbers>
#include <system_error>
#include <vector>

#include "platform/fs.h"
#include "syntax/language.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace workspace::servers {
namespace {

using lsp::ServerSpec;
namespace fs = std::filesystem;

// Cargo manifests are small; a larger file is not one worth reading.
constexpr size_t kMaxManifestBytes = size_t{1} << 20;

// Path elements that carry a name: a trailing separator and "." add nothing.
std::vector<fs::path> named_elements(const fs::path& path) {
  std::vector<fs::path> elements;
  for (const fs::path& element : path)
    if (!element.empty() && element != ".") elements.push_back(element);
  return elements;
}

// Hears the server until its start is over, and offers the install when it found none
// of the descriptor's programs, or the one it found ended or couldn't run before it was
// ready. A server that runs and refuses to initialize keeps its process: no offer. The
// descriptor is one of the table's.
gui::Subscription watch_for_failed_start(const gui::Entity<lsp::LanguageServer>& server,
                                         const ServerSpec& descriptor,
                                         ServerRegistry::OfferInstall offer_install,
                                         gui::App& app) {
  // The handler returns true to go on listening and false to end the subscription, so at most one
  // offer comes from each start.
  return app.subscribe<lsp::ServerEvent>(
      server, [&descriptor, offer_install = std::move(offer_install)](
                  gui::Entity<lsp::LanguageServer> s, const lsp::ServerEvent&, gui::App& app) {
        const lsp::LanguageServer& started = s.read(app);
        if (started.launching() || started.status().kind == lsp::ServerStatus::Kind::Starting)
          return true;
        if (started.status().kind != lsp::ServerStatus::Kind::Failed || started.transport())
          return false;
        std::optional<std::string> failure;
        // No failure text means that no program was found; otherwise the text says why the one
        // that was found didn't get going.
        if (!started.program_missing()) failure = started.status().text;
        offer_install(descriptor, failure, app);
        return false;
      });
}

bool is_manifest_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// Compares whole path elements, so /a/bc is not inside /a/b, while a folder is inside itself. The
// comparison is purely textual: links and ".." are not resolved.
bool is_inside(const fs::path& path, const fs::path& folder) {
  const std::vector<fs::path> inner = named_elements(path);
  const std::vector<fs::path> outer = named_elements(folder);
  if (outer.size() > inner.size()) return false;
  for (size_t i = 0; i < outer.size(); ++i)
    if (inner[i] != outer[i]) return false;
  return true;
}

// Returns `folder` if its manifest has a [workspace] table, and otherwise hands `best` back
// unchanged, so a caller can thread one result through a chain of folders. A manifest that is
// absent, too large or not UTF-8 counts as having no table.
std::optional<fs::path> has_workspace_table(std::optional<fs::path> best, const fs::path& folder) {
  auto text = platform::read_file(folder / "Cargo.toml", kMaxManifestBytes);
  if (!text || !text::is_valid_utf8(*text)) return best;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The whole trimmed line must match, so [workspace.dependencies] alone does not count.
    if (text::trim(line) == "[workspace]") return folder;
  }
  return best;
}

// Only rust-analyzer gets a root below the project. With manifests in /p and /p/crates/x, a file
// in /p/crates/x/src gives /p/crates/x as the nearest, and /p as the result if the manifest there
// has the workspace table. Without any manifest the project root is used.
fs::path server_root(const ServerSpec& descriptor, const fs::path& file,
                     const fs::path& project_root) {
  if (descriptor.id != "rust-analyzer") return project_root;
  std::optional<fs::path> nearest;
  for (fs::path folder = file.parent_path(); is_inside(folder, project_root);
       folder = folder.parent_path()) {
    if (is_manifest_file(folder / "Cargo.toml")) {
      nearest = folder;
      break;
    }
    // The filesystem's root is its own parent, so without this a project at "/" would loop
    // forever.
    if (folder == folder.parent_path()) break;
  }
  if (!nearest) return project_root;
  std::optional<fs::path> workspace;
  // The climb goes on past a match, and each later one overwrites it, so the outermost workspace
  // within the project wins.
  for (fs::path folder = *nearest; is_inside(folder, project_root); folder = folder.parent_path()) {
    workspace = has_workspace_table(std::move(workspace), folder);
    if (folder == folder.parent_path()) break;
  }
  return workspace.value_or(*nearest);
}

bool editor_uses_server(std::string_view language_name, std::string_view server_id) {
  const ServerSpec* descriptor = server_for_language(language_name);
  return descriptor && descriptor->id == server_id;
}

std::optional<fs::path> project_of(const fs::path& file,
                                   const std::vector<fs::path>& project_roots) {
  std::optional<fs::path> best;
  size_t best_depth = 0;
  for (const fs::path& root : project_roots) {
    if (!is_inside(file, root)) continue;
    const size_t depth = named_elements(root).size();
    // The deepest root wins, as with /p and /p/sub for a file in /p/sub. Of two equally deep
    // matches the later one is taken.
    if (!best || depth >= best_depth) {
      best = root;
      best_depth = depth;
    }
  }
  return best;
}

Attachment ServerRegistry::ensure(const std::optional<fs::path>& file,
                                  std::string_view language_name,
                                  const std::vector<fs::path>& project_roots, gui::App& app,
                                  OfferInstall offer_install, bool retry_failed) {
  if (!file) return {};
  auto project = project_of(*file, project_roots);
  if (!project) return {};
  const ServerSpec* descriptor = server_for_language(language_name);
  if (!descriptor) return Attachment{Attachment::Kind::Detach, std::nullopt, std::nullopt};
  // Files that resolve to the same root and id share a server, whichever project or editor they
  // came from.
  Key key{server_root(*descriptor, *file, *project), descriptor->id};
  RestartBudget restarts;
  std::optional<gui::Entity<lsp::LanguageServer>> replaced;
  if (auto it = entries_.find(key); it != entries_.end()) {
    const lsp::LanguageServer& server = it->second.server.read(app);
    const bool failed =
        server.status().kind == lsp::ServerStatus::Kind::Failed && !server.launching();
    if (failed && retry_failed) {
      // The failed server is handed back to the caller, so that other editors linked to it can be
      // moved to its successor.
      replaced = it->second.server;
    } else {
      // Only a server that ran is started again by itself; one that failed to start waits
      // for the next opening of a file of its language.
      const bool ended =
          server.process_ended() && server.status().kind == lsp::ServerStatus::Kind::Exited;
      // The budget is consulted last, because `take` spends a restart when it succeeds. A server
      // that is running, starting or out of restarts is linked as it is.
      if (!ended || !it->second.restarts.take(app.now()))
        return Attachment{Attachment::Kind::Link, it->second.server, std::nullopt};
    }
    // The count moves on to the new entry; a fresh one for each restart would let a crashing
    // server start without limit.
    restarts = it->second.restarts;
  }
  Attachment started =
      start(std::move(key), *descriptor, std::move(restarts), std::move(offer_install), app);
  started.replaced = std::move(replaced);
  return started;
}

// Creates the server, attaches its watchers, and stores all of it under `key`. The key is moved
// into the map only at the end, since the creation above still reads its root.
Attachment ServerRegistry::start(Key key, const ServerSpec& descriptor, RestartBudget restarts,
                                 OfferInstall offer_install, gui::App& app) {
  auto server = app.create<lsp::LanguageServer>([&](gui::Context<lsp::LanguageServer>& cx) {
    return lsp::LanguageServer::start(descriptor, key.root, cx);
  });
  gui::Subscription subscription = observe_ ? observe_(server, app) : gui::Subscription();
  gui::Subscription install_watch;
  if (offer_install && descriptor.install_command)
    install_watch = watch_for_failed_start(server, descriptor, std::move(offer_install), app);
  auto disk = std::make_shared<DiskView>();
  // Waits for the start to be over. A server that became ready gets its first disk record now, and
  // one that didn't gets none, which `look_for_disk_changes` relies on to pass it over.
  gui::Subscription ready_watch = app.subscribe<lsp::ServerEvent>(
      server, [disk](gui::Entity<lsp::LanguageServer> s, const lsp::ServerEvent&, gui::App& app) {
        const lsp::ServerStatus& status = s.read(app).status();
        if (status.kind == lsp::ServerStatus::Kind::Starting) return true;
        if (status.is_ready()) renew_disk_view(disk, s.downgrade(), s.read(app).root(), app);
        return false;
      });
  // For a restart this overwrites the old entry, so the old server's subscriptions and disk record
  // go with it.
  entries_.insert_or_assign(
      std::move(key), Entry{server, std::move(subscription), std::move(restarts),
                            std::move(install_watch), std::move(disk), std::move(ready_watch)});
  return Attachment{Attachment::Kind::Link, std::move(server), std::nullopt};
}

// A sliding window: restarts at least `kWindow` old are forgotten first, then the new one is
// allowed and recorded if fewer than `kMaxRestarts` remain. A refusal records nothing, so asking
// repeatedly doesn't prolong the wait.
bool RestartBudget::take(gui::Instant now) {
  std::erase_if(restarts_, [&](gui::Instant at) { return now - at >= kWindow; });
  if (restarts_.size() >= kMaxRestarts) return false;
  restarts_.push_back(now);
  return true;
}

void ServerRegistry::look_for_disk_changes(gui::App& app) {
  for (auto& [key, entry] : entries_) {
    // A server whose first record is still being taken compares once more after it.
    if (entry.disk->walking || entry.disk->stamps)
      renew_disk_view(entry.disk, entry.server.downgrade(), key.root, app);
  }
}

// Matches by the server's root, so servers rooted in a crate below the project go too.
void ServerRegistry::remove_project(const fs::path& project_root) {
  std::erase_if(entries_,
                [&](const auto& entry) { return is_inside(entry.first.root, project_root); });
}

void ServerRegistry::remove_server(std::string_view server_id) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.first.id == server_id; });
}

std::optional<gui::Entity<lsp::LanguageServer>> ServerRegistry::find(const Key& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second.server;
}

// The pointer belongs to the entry and is valid only until that entry is removed or replaced.
const DiskView* ServerRegistry::disk_view(const Key& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.disk.get();
}

std::vector<gui::Entity<lsp::LanguageServer>> ServerRegistry::servers() const {
  std::vector<gui::Entity<lsp::LanguageServer>> out;
  out.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) out.push_back(entry.server);
  return out;
}

// Each server gets its own selection: changes under its root, and of those everything if it
// watches files itself, or else just the files whose language it serves.
void tell_servers_of_changes(const std::vector<gui::Entity<lsp::LanguageServer>>& servers,
                             const std::vector<lsp::FileChange>& changes, gui::App& app) {
  if (changes.empty()) return;
  for (const auto& server : servers) {
    server.update(app, [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>&) {
      std::vector<lsp::FileChange> inside;
      for (const lsp::FileChange& change : changes) {
        if (!is_inside(change.path, s.root())) continue;
        if (!s.watches_files() &&
            !editor_uses_server(syntax::language_for_path(change.path).name, s.descriptor().id))
          continue;
        inside.push_back(change);
      }
      s.did_change_watched_files(inside);
    });
  }
}

// One pulse takes 1.1 seconds. The sine g is averaged with its cube, which lingers near the
// middle, and then mapped onto 0.35 to 1. At 0 s, g is 0 and the result 0.675; at 0.275 s, g is 1
// and the result 1; at 0.825 s, g is -1 and the result 0.35.
double busy_dot_opacity(double seconds) {
  const double f = seconds / 1.1;
  const double g = std::sin(2 * std::numbers::pi * (f - std::trunc(f)));
  return ((g * g * g + g) * 0.5 + 1) * 0.5 * 0.65 + 0.35;
}

BusyDot BusyDot::create(gui::Context<BusyDot>& cx) {
  BusyDot dot;
  dot.created_ = cx.now();
  return dot;
}

// Runs while the dot is drawn: a frame that no longer shows it ends the loop, and the
// next render that shows it starts it again, so a hidden dot wakes nobody.
gui::Task<> BusyDot::repaint(gui::WeakEntity<BusyDot> self, gui::App& app) {
  for (;;) {
    auto frame = app.timer(kFrame);
    co_await frame;
    // The flag is cleared on each tick, and the notification leads to a render that sets it again
    // through `note_shown`. If no render did so since the last tick, or the entity is gone, the
    // loop ends.
    const auto shown = self.update(app, [](BusyDot& dot, gui::Context<BusyDot>& cx) {
      if (!std::exchange(dot.shown_, false)) return false;
      cx.notify();
      return true;
    });
    if (!shown.value_or(false)) co_return;
  }
}

double BusyDot::opacity(gui::Instant now) const {
  return busy_dot_opacity(std::chrono::duration<double>(now - created_).count());
}

void BusyDot::note_shown(gui::Context<BusyDot>& cx) {
  shown_ = true;
  // A loop that is already running sees the flag just set; starting a second would double the
  // repaints.
  if (repaint_.is_pending()) return;
  repaint_ = repaint(cx.weak_self(), cx.app());
  repaint_.start();
}

gui::AnyElement BusyDot::render(gui::Window&, gui::Context<BusyDot>& cx) {
  note_shown(cx);
  return gui::div()
      .id("busy-dot")
      .flex_none()
      .size(gui::rems(static_cast<float>(kSizeRem)))
      .rounded_full()
      .bg(gui::rgb(kColor))
      .opacity(static_cast<float>(opacity(cx.now())));
}

}  // namespace workspace::servers
