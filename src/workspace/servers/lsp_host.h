// Which language server serves a language (the table is `lsp::server_table`), the root
// folder a server is started for (the project root, or for rust-analyzer the outermost
// Cargo workspace inside it), and the registry that shares one running server among the
// editors of one root and server.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "lsp/server.h"
#include "lsp/server_spec.h"
#include "lsp/server_table.h"
#include "ui/theme.h"
#include "workspace/servers/disk_view.h"

namespace workspace::servers {

using lsp::server_for_language;

// The folder the server of `descriptor` is started for when it serves `file` in the project
// at `project_root`.
std::filesystem::path server_root(const lsp::ServerSpec& descriptor,
                                  const std::filesystem::path& file,
                                  const std::filesystem::path& project_root);

// `folder` when its Cargo.toml has a line that reads "[workspace]" once trimmed, else
// `best`. A missing or unreadable manifest counts as having no such line.
std::optional<std::filesystem::path> has_workspace_table(std::optional<std::filesystem::path> best,
                                                         const std::filesystem::path& folder);

// True when the server of the language (by display name) is the server `server_id`.
bool editor_uses_server(std::string_view language_name, std::string_view server_id);

// True when `path` is `folder` or lies inside it, compared component by component.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The busy dot's opacity `seconds` after it appeared: a pulse between 0.35 and 1.0
// with a period of 1.1 s.
double busy_dot_opacity(double seconds);

// The workspace's one pulsing busy indicator. It asks for a redraw every 33 ms, but
// only after a frame showed it, so a dot that is off screen costs nothing.
class BusyDot {
 public:
  static constexpr gui::Duration kFrame = std::chrono::milliseconds(33);
  // Fill colour and side length of the dot.
  static constexpr uint32_t kColor = ui::theme::warning;
  static constexpr double kSizeRem = 0.4375;

  // The dot and its repaint task (ended with the entity).
  static BusyDot create(gui::Context<BusyDot>& cx);

  // Called by its render: the dot is on screen in this frame, so it repaints until a
  // frame goes by without it.
  void note_shown(gui::Context<BusyDot>& cx);
  bool shown() const { return shown_; }
  // The opacity to draw with at `now`.
  double opacity(gui::Instant now) const;
  gui::AnyElement render(gui::Window& window, gui::Context<BusyDot>& cx);

 private:
  static gui::Task<> repaint(gui::WeakEntity<BusyDot> self, gui::App& app);

  gui::Instant created_;
  gui::Task<> repaint_;
  bool shown_ = false;
};
// What an editor should do about its language server.
struct Attachment {
  enum class Kind {
    LeaveAlone,  // no file path, or a file outside every project
    Detach,      // its language has no server
    Link,        // link to `server`
  };
  Kind kind = Kind::LeaveAlone;
  std::optional<gui::Entity<lsp::LanguageServer>> server;
  // The server that failed to start and that `server` replaces, if any.
  std::optional<gui::Entity<lsp::LanguageServer>> replaced;
};

// The times a server was started anew after its process ended: at most `kMaxRestarts`
// within any `kWindow`, so a server that keeps crashing is not started in a loop.
class RestartBudget {
 public:
  static constexpr size_t kMaxRestarts = 3;
  static constexpr gui::Duration kWindow = std::chrono::seconds(60);
  // True, and the restart counted, when one more fits at `now`.
  bool take(gui::Instant now);

 private:
  std::vector<gui::Instant> restarts_;
};

// The running servers of the open projects, one per (server root, server id), each
// with the workspace's subscription to its events. A server is reused whatever its
// status, so a server that failed to start is not started again for the next editor
// unless a file of its language is being opened; one that was ready and whose process
// then ended is started anew, within its restart budget.
class ServerRegistry {
 public:
  struct Key {
    std::filesystem::path root;
    std::string id;
    auto operator<=>(const Key&) const = default;
  };
  // Subscribes the workspace to a newly started server.
  using Observe =
      std::function<gui::Subscription(const gui::Entity<lsp::LanguageServer>&, gui::App&)>;
  // Offers to install a server whose program isn't there (no failure text), or whose
  // program was found but didn't start (why, in the server's words).
  using OfferInstall = std::function<void(const lsp::ServerSpec&,
                                          const std::optional<std::string>& failure, gui::App&)>;

  explicit ServerRegistry(Observe observe) : observe_(std::move(observe)) {}

  // Finds or starts the server for a file of a language in the open projects (their
  // roots in project-list order). When this call starts a server that then fails to
  // start, because none of its programs is found or the one found ends at once or can't
  // be run, and it has an install command, `offer_install` is called once that is known.
  // With `retry_failed` (a file of the language was just opened) a server that failed
  // to start is started once more, since the user may have mended the cause; the
  // Attachment then names the failed server it replaced.
  Attachment ensure(const std::optional<std::filesystem::path>& file,
                    std::string_view language_name,
                    const std::vector<std::filesystem::path>& project_roots, gui::App& app,
                    OfferInstall offer_install = {}, bool retry_failed = false);

  // Drops the servers whose root lies inside a removed project.
  void remove_project(const std::filesystem::path& project_root);
  // Drops every server with this id (after it was installed anew).
  void remove_server(std::string_view server_id);
  // Files under the servers' roots may have changed without the program naming them (a
  // git operation): each ready server is told what its disk view finds changed.
  void look_for_disk_changes(gui::App& app);

  std::optional<gui::Entity<lsp::LanguageServer>> find(const Key& key) const;
  // The record of the disk kept for the server of `key`; none without such a server.
  const DiskView* disk_view(const Key& key) const;
  // Every server, in key order.
  std::vector<gui::Entity<lsp::LanguageServer>> servers() const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    gui::Entity<lsp::LanguageServer> server;
    gui::Subscription subscription;
    RestartBudget restarts;
    gui::Subscription install_watch;
    std::shared_ptr<DiskView> disk;
    // Takes the first record of the disk once the server is ready.
    gui::Subscription ready_watch;
  };
  Attachment start(Key key, const lsp::ServerSpec& descriptor, RestartBudget restarts,
                   OfferInstall offer_install, gui::App& app);
  Observe observe_;
  std::map<Key, Entry> entries_;
};

// Tells each server of `servers` of the changes inside its root: those its watchers ask
// for, or when it registered none, those of files of its languages.
void tell_servers_of_changes(const std::vector<gui::Entity<lsp::LanguageServer>>& servers,
                             const std::vector<lsp::FileChange>& changes, gui::App& app);

// The project of a file: the root that contains it with the most path components (the
// later one among equals); none when no root contains it.
std::optional<std::filesystem::path> project_of(
    const std::filesystem::path& file, const std::vector<std::filesystem::path>& project_roots);

}  // namespace workspace::servers
