/*
 * Carries out an agent's file, diagnostics and terminal requests against the live workspace. Each
 * request goes through a weak handle first, and a workspace that is gone yields an empty or false
 * result instead of an error. File requests look for an open editor on the path and fall back to
 * the disk; a write or move ends by refreshing the projects. Terminal requests find the project's
 * terminal by its root and then run inside that terminal's own update.
 */
#include "workspace/agent_host/link.h"

#include <algorithm>
#include <system_error>

#include "ai/tools/project_paths.h"
#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "lsp/server.h"
#include "platform/fs.h"
#include "platform/rename.h"
#include "platform/text_file.h"
#include "terminal/terminal.h"
#include "workspace/agent_host/diagnostics.h"
#include "workspace/facts.h"
#include "workspace/orvane_refresh.h"
#include "workspace/path_moves.h"
#include "workspace/project.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/root.h"
#include "workspace/terminal_panel/root.h"

namespace workspace::agent_host {
namespace {

namespace fs = std::filesystem;
using ai::agent::WorkspaceLink;

// Searches the projects and their tabs in order and returns the first match, so a file open in two
// tabs is read and written through the earlier one.
std::optional<Tab> editor_of(const Orvane& o, const gui::App& app, const fs::path& path) {
  for (const Project& p : projects(o)) {
    for (const Tab& tab : p.tabs) {
      if (editor_has_path(tab.read(app), path)) return tab;
    }
  }
  return std::nullopt;
}

// Puts the outer path first, the reverse of path_within's order, so the calls below must keep to
// (outer, inner).
bool contains(const fs::path& outer, const fs::path& inner) {
  return ai::tools::path_within(inner, outer);
}

// Holds a plain reference to the application, which must outlive this object, and a weak handle to
// the workspace, which need not. Where a result is a nested optional, the outer level says whether
// the workspace was there and the inner one what it answered.
class OrvaneLink : public WorkspaceLink {
 public:
  OrvaneLink(gui::App& app, gui::WeakEntity<Orvane> weak) : app_(app), weak_(std::move(weak)) {}

  // Has three outcomes: nothing when the workspace is gone, an empty inner optional when no editor
  // shows the path, and otherwise the buffer's text, unsaved edits included.
  std::optional<std::optional<std::string>> editor_text(const fs::path& path) override {
    auto o = weak_.upgrade();
    if (!o) return std::nullopt;
    std::optional<Tab> tab = editor_of(o->read(app_), app_, path);
    if (!tab) return std::optional<std::string>();
    return std::optional<std::string>(editor::buffer_of(tab->read(app_)).text());
  }

  std::optional<Result<std::optional<std::string>>> write_for_agent(
      const fs::path& path, const std::string& text) override {
    return weak_.update(
        app_, [&](Orvane& o, gui::Context<Orvane>& cx) { return write(o, path, text, cx); });
  }

  std::optional<Result<void>> move_for_agent(const fs::path& from, const fs::path& to) override {
    return weak_.update(app_,
                        [&](Orvane& o, gui::Context<Orvane>& cx) { return move(o, from, to, cx); });
  }

  std::optional<std::string> diagnostics_for_agent(const fs::path& root,
                                                   const std::optional<fs::path>& file) override {
    auto o = weak_.upgrade();
    if (!o) return std::nullopt;
    std::vector<DocumentDiagnostic> collected;
    for (const auto& server : servers::registry(o->read(app_)).servers()) {
      const lsp::LanguageServer& s = server.read(app_);
      // A server counts when its root lies inside the project or the project lies inside its root.
      // One rooted at /r serves the project /r/app, but what it holds for /r/lib is dropped by the
      // check on each document below.
      if (!contains(root, s.root()) && !contains(s.root(), root)) continue;
      for (const auto& [doc, list] : s.diagnostics()) {
        if (!contains(root, doc)) continue;
        if (file && !editor::same_file_path(doc, *file)) continue;
        for (const lsp::Diagnostic& d : list) collected.push_back({doc, d});
      }
    }
    return diagnostics_text(root, file, std::move(collected));
  }

  // The callback returns nothing, so the result only tells whether the workspace was there to run
  // it.
  bool reload_editors_from_disk() override {
    return weak_.update(app_, [&](Orvane& o, gui::Context<Orvane>& cx) {
      workspace::reload_editors_from_disk(o, cx);
    });
  }

  std::optional<std::optional<std::string>> terminal_text(const fs::path& root,
                                                          size_t lines) override {
    return weak_.update(app_, [&](Orvane& o, gui::Context<Orvane>& cx) {
      return terminal_panel::terminal_recent_text(o, root, lines, cx);
    });
  }

  // An outer empty result means the workspace is gone; a missing terminal or a command that
  // couldn't be typed comes back as an error inside it.
  std::optional<Result<void>> terminal_run(const fs::path& root, const std::string& command,
                                           bool interrupt) override {
    return weak_.update(app_, [&](Orvane& o, gui::Context<Orvane>& cx) -> Result<void> {
      auto t = terminal_panel::project_terminal(o, root, true, cx);
      if (!t) return err("This project's terminal isn't available.");
      return t->update(cx.app(),
                       [&](terminal::Terminal& term, gui::Context<terminal::Terminal>& tcx) {
                         Result<void> typed = term.run_for_agent(command, interrupt);
                         // Notifies even when the command was refused, and before the result is
                         // handed back.
                         tcx.notify();
                         return typed;
                       });
    });
  }

  // Folds three cases into one empty result: no workspace, no terminal for the project, and a
  // terminal with nothing to report on an agent's run.
  std::optional<TerminalPoll> terminal_poll(const fs::path& root, bool with_text) override {
    auto polled = weak_.update(app_, [&](Orvane& o, gui::Context<Orvane>& cx) {
      std::optional<TerminalPoll> out;
      auto t = terminal_panel::project_terminal(o, root, false, cx);
      if (!t) return out;
      auto p =
          t->update(cx.app(), [&](terminal::Terminal& term, gui::Context<terminal::Terminal>&) {
            return term.poll_agent_run(with_text);
          });
      if (p) out = TerminalPoll{std::move(p->text), p->finished};
      return out;
    });
    // The update wraps the callback's optional in another one; this removes the outer level.
    return polled ? *polled : std::nullopt;
  }

  // Gives an empty string when the workspace or the terminal is missing, so a caller can't tell
  // that from a run without output.
  std::string terminal_take_output(const fs::path& root) override {
    auto taken = weak_.update(app_, [&](Orvane& o, gui::Context<Orvane>& cx) {
      auto t = terminal_panel::project_terminal(o, root, false, cx);
      if (!t) return std::string();
      return t->update(cx.app(),
                       [](terminal::Terminal& term, gui::Context<terminal::Terminal>& tcx) {
                         tcx.notify();
                         return term.take_agent_output();
                       });
    });
    return taken.value_or("");
  }

 private:
  // Returns the text that was there before, or an empty optional when there was none to read. The
  // refresh at the end is reached only after a successful write; each failure returns earlier.
  Result<std::optional<std::string>> write(Orvane& o, const fs::path& path, const std::string& text,
                                           gui::Context<Orvane>& cx) {
    std::optional<Tab> tab = editor_of(o, cx.app(), path);
    std::optional<std::string> previous;
    if (tab) {
      // Copied before the replacement below, after which the buffer no longer holds the old text.
      previous = editor::buffer_of(tab->read(cx.app())).text();
      Result<void> saved =
          tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
            editor::replace_all_text(e, text, ecx);
            return editor::save(e, ecx);
          });
      if (!saved.ok()) return saved.error();
    } else {
      // A failed read isn't an error here: it leaves the previous text empty, and the servers are
      // then told of a created file instead of a changed one.
      if (Result<std::string> old = platform::read_text_file(path); old.ok()) {
        previous = std::move(old.value());
      }
      std::error_code ec;
      fs::create_directories(path.parent_path(), ec);
      if (ec) return err(ec.message());
      Result<void> written = platform::write_file_atomic(path, text);
      if (!written.ok()) return written.error();
      // Only the branch that writes to disk reports the file here; the other one leaves its write
      // to the editor's save.
      servers::tell_servers_of_written_files(
          o, {{path, previous ? lsp::FileChangeType::Changed : lsp::FileChangeType::Created}}, cx);
    }
    // The listings, git's marks and the searches follow what was written.
    refresh_projects(o, cx);
    return previous;
  }

  // Checks everything it can before touching the disk, then creates the destination's folders,
  // renames, and only then points the workspace at the new path.
  Result<void> move(Orvane& o, const fs::path& from, const fs::path& to, gui::Context<Orvane>& cx) {
    std::error_code ec;
    // Looks at the link itself, not its target, so a symbolic link whose target is missing can
    // still be moved. A status that can't be read counts as nothing there.
    if (fs::symlink_status(from, ec).type() == fs::file_type::not_found || ec) {
      return err("There's nothing at that path.");
    }
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) {
      return err("Something is already at the destination; move or delete it first.");
    }
    // Must come before the folders are created: moving "a" to "a/x/b" would otherwise make "a/x"
    // inside the source first.
    if (contains(from, to)) return err("A folder can't be moved inside itself.");
    fs::create_directories(to.parent_path(), ec);
    if (ec) return err(ec.message());
    Result<void> renamed = platform::rename_no_replace(from, to);
    // Leaves before any open path is retargeted, so after a failed rename the editors still point
    // at the old place. Folders created above stay.
    if (!renamed.ok()) return renamed;
    // The workspace follows as it does a move in the explorer: editors, project roots,
    // terminals, saved entries and the project list.
    retarget_open_paths(o, from, to, cx);
    refresh_projects(o, cx);
    return {};
  }

  gui::App& app_;
  gui::WeakEntity<Orvane> weak_;
};

}  // namespace

bool editor_has_path(const editor::Editor& editor, const fs::path& path) {
  const std::optional<fs::path>& shown = editor::path_of(editor);
  if (!shown) return false;
  // Equal bytes settle it at once; the comparison by components is needed only for paths spelled
  // differently.
  return shown->native() == path.native() || editor::same_file_path(*shown, path);
}

std::shared_ptr<WorkspaceLink> workspace_link(gui::App& app, gui::WeakEntity<Orvane> workspace) {
  return std::make_shared<OrvaneLink>(app, std::move(workspace));
}

}  // namespace workspace::agent_host
