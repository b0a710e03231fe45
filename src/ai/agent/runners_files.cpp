// The runners of the project's files: listing, searching, finding and reading them, and
// the changes (editing, writing, deleting, moving), each asked about first where a
// program of the editor runs the content it touches, and reads and moves where the file
// may hold secrets.
#include <system_error>
#include <vector>

#include "ai/agent/images.h"
#include "ai/agent/request.h"
#include "ai/agent/tool_runners.h"
#include "ai/agent/tool_tasks.h"
#include "ai/tools/edit.h"
#include "ai/tools/executed_paths.h"
#include "ai/tools/output.h"
#include "ai/tools/project_paths.h"
#include "ai/tools/read_file.h"
#include "git/secrets.h"
#include "gui/app.h"
#include "platform/text_file.h"
#include "text/diff.h"

namespace ai::agent {
namespace {

namespace fs = std::filesystem;

ToolDetail diff_detail(std::string display, std::string_view before, std::string_view after,
                       bool created) {
  ::text::LineDiff d = ::text::diff_lines(before, after);
  return ToolDetail{
      ToolDetail::Diff{std::move(display), std::move(d.lines), d.added, d.removed, created}};
}

// The text a path holds as the user sees it: the open editor's, else the file's. The
// outer none: the workspace is gone.
std::optional<std::optional<std::string>> current_text(const ToolContext& c, const fs::path& path) {
  if (!c.workspace) return std::nullopt;
  auto editor = c.workspace->editor_text(path);
  if (!editor) return std::nullopt;
  if (*editor) return editor;
  Result<std::string> disk = platform::read_text_file(path);
  if (disk.ok()) return std::optional<std::string>(std::move(disk.value()));
  return std::optional<std::optional<std::string>>(std::optional<std::string>());
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

std::string count_text(size_t n) {
  return std::to_string(n);
}

// Awaits a background job's text: block done with it as the detail, or the error.
gui::Task<std::string> text_result(ToolContext c, std::string id,
                                   gui::Task<Result<std::string>> job) {
  Result<std::string> text = co_await job;
  if (!text.ok()) co_return fail(c, id, text.message());
  co_return done(c, id, *text, text_detail(*text));
}

bool model_rejects_images(const ToolContext& c) {
  std::optional<PanelFacts> facts = c.panel ? c.panel->facts(c.chat) : std::nullopt;
  if (!facts || !facts->models) return false;
  const std::string& model = facts->settings.chat_model_id();
  for (const client::ModelInfo& m : *facts->models) {
    if (m.id == model) return !m.takes_images;
  }
  return false;
}

gui::Task<std::string> read_image(ToolContext c, std::string id, fs::path path,
                                  std::string display) {
  if (model_rejects_images(c)) {
    co_return fail(c, id,
                   "The current model can't see images. Ask the user to describe it, or to "
                   "switch to a model that takes images.");
  }
  auto job = c.app->background([path] { return prepare_image_file(path); });
  Result<PreparedImage> image = co_await job;
  if (!image.ok()) co_return fail(c, id, image.message());
  if (c.panel) c.panel->apply(step::AddToolImage{c.chat, display, image->data_url});
  co_return done(c, id,
                 display + " is an image; it's attached after these results so you can see it.",
                 std::nullopt);
}

// edit_file (with `edit`) and write_file.
struct Edit {
  std::string old_string;
  std::string new_string;
  bool replace_all = false;
};

// One path a change touches: as the model wrote it, and where it leads.
struct ChangedPath {
  fs::path given;
  fs::path resolved;
};

// Whether `path` is one of the instruction files the prompt loads, which every later chat
// of the project follows. Reads links: not on the UI thread.
bool is_instruction_file(const fs::path& root, const fs::path& path) {
  for (std::string_view name : kInstructionFiles) {
    const fs::path loaded = tools::lexically_normal(fs::absolute(root) / name);
    if (path == loaded || path == tools::resolve_links(loaded)) return true;
  }
  return false;
}

// The card of a file tool's change when it touches a path whose content a program of
// the editor runs (git, a formatter, a language server, an MCP server), or makes
// `instructions` one of the agent's instruction files; none for any other change. The
// paths are looked at, and git asked for its folders, off the UI thread.
gui::Task<std::optional<std::string>> change_card(ToolContext c, std::string action,
                                                  std::vector<ChangedPath> paths,
                                                  std::optional<fs::path> instructions) {
  auto job =
      c.app->background([root = c.root, paths, instructions]() -> std::optional<std::string> {
        tools::GuardedPaths guards = tools::guarded_paths(root);
        for (const ChangedPath& path : paths) {
          if (auto runners = tools::runners_of(guards, path.given, path.resolved))
            return ": its content is run by " + *runners;
        }
        if (instructions && is_instruction_file(root, *instructions)) {
          return std::string(
              ": the agent reads it as the project's instructions. Every later chat in this "
              "project will follow this.");
        }
        return std::nullopt;
      });
  std::optional<std::string> reason = co_await job;
  if (!reason) co_return std::nullopt;
  co_return action + *reason;
}

// Asks with `card` when there is one: the call's result when the change must not be
// made, else none.
gui::Task<std::optional<std::string>> change_approval(ToolContext c, std::string id,
                                                      std::optional<std::string> card) {
  if (!card) co_return std::nullopt;
  co_return co_await approval_result(c, id, std::move(*card), kToolDeclined, std::nullopt);
}

// The card with what is to be written.
std::optional<std::string> write_card(std::optional<std::string> card,
                                      const std::optional<Edit>& edit, const std::string& content) {
  if (!card) return std::nullopt;
  // Whole, however long: the card scrolls, and a part left out would be approved unseen.
  if (!edit) return *card + "\n\n" + content;
  return *card + "\n\nReplace:\n" + edit->old_string + "\n\nWith:\n" + edit->new_string;
}

// The write itself, once it may be made: through the open editor, or to disk.
std::string write_resolved(const ToolContext& c, const std::string& id, const fs::path& path,
                           const std::string& display, const std::optional<Edit>& edit,
                           std::string content) {
  auto current = current_text(c, path);
  if (!current) return "Error: the workspace is gone.";
  if (edit) {
    if (!*current) {
      return fail(c, id,
                  "The file doesn't exist or isn't readable text. Use write_file to create it.");
    }
    Result<std::string> changed =
        tools::apply_edit(**current, edit->old_string, edit->new_string, edit->replace_all);
    if (!changed.ok()) return fail(c, id, changed.message());
    content = std::move(changed.value());
  } else if (!*current && path_exists(path)) {
    // Overwriting what could not be read as text would destroy it unseen.
    return fail(c, id,
                display +
                    " exists but isn't readable text (binary, too large or not UTF-8), "
                    "so it wasn't overwritten.");
  }
  auto written = c.workspace->write_for_agent(path, content);
  if (!written) return "Error: the workspace is gone.";
  if (!written->ok()) return fail(c, id, written->message());
  std::optional<std::string> previous = written->value();
  bool created = !previous.has_value();
  ToolDetail detail = diff_detail(display, previous.value_or(""), content, created);
  const auto& d = std::get<ToolDetail::Diff>(detail.kind);
  std::string result = created ? "Created " + display + " (+" + count_text(d.added) + " lines)."
                               : "Edited " + display + " (+" + count_text(d.added) + " \u2212" +
                                     count_text(d.removed) + "). The file is saved.";
  if (c.panel) {
    FileChange change{path, previous, {}};
    change.new_text = content;
    c.panel->apply(step::RecordFileChange{c.chat, id, std::move(change)});
  }
  return done(c, id, result, std::move(detail));
}

gui::Task<std::string> write_tool(ToolContext c, std::string id, Json args, bool is_edit) {
  Result<std::string> path_arg = required_str(args, "path");
  if (!path_arg.ok()) co_return fail(c, id, path_arg.message());
  Result<fs::path> path = tools::resolve_path(c.root, *path_arg);
  if (!path.ok()) co_return fail(c, id, path.message());
  std::string display = tools::display_path(c.root, *path);
  std::optional<Edit> edit;
  std::string content;
  if (is_edit) {
    Result<std::string> old_string = required_str(args, "old_string");
    if (!old_string.ok()) co_return fail(c, id, old_string.message());
    Result<std::string> new_string = required_str(args, "new_string");
    if (!new_string.ok()) co_return fail(c, id, new_string.message());
    edit = Edit{*old_string, *new_string, flag(args, "replace_all")};
  } else {
    Result<std::string> text = required_str(args, "content");
    if (!text.ok()) co_return fail(c, id, text.message());
    content = *text;
  }
  const std::string action = (edit ? "Edit " : "Write ") + display;
  auto guarded = change_card(c, action, {{tools::given_path(c.root, *path_arg), *path}}, *path);
  std::optional<std::string> card = co_await guarded;
  auto asking = change_approval(c, id, write_card(std::move(card), edit, content));
  if (std::optional<std::string> refused = co_await asking) co_return *refused;
  co_return write_resolved(c, id, *path, display, edit, std::move(content));
}

// Whether a file the agent is to read may hold secrets: by its name as the model gave it,
// or by its name as it resolved and what the open editor shows or the file starts with.
gui::Task<bool> read_may_hold_secrets(ToolContext c, std::string given, fs::path path) {
  if (git::may_hold_secrets(given, "")) co_return true;
  std::string display = tools::display_path(c.root, path);
  auto editor = c.workspace ? c.workspace->editor_text(path) : std::nullopt;
  if (editor && *editor) co_return git::may_hold_secrets(display, **editor);
  co_return co_await c.app->background(
      [display, path] { return git::file_may_hold_secrets(display, path); });
}

// Entries of a folder looked at for secrets before it moves; past them the move asks.
constexpr size_t kMovedEntriesLookedAt = 10000;

// Why a move must ask for the secrets it may carry under another name: the file, by its
// name before or after the move or by what it holds; for a folder, the first file under
// it whose name before or after says so. None when nothing does. Reads the disk: not on
// the UI thread.
std::optional<std::string> secrets_moved(const fs::path& root, const fs::path& from,
                                         const fs::path& to) {
  const std::string before = tools::display_path(root, from);
  const std::string after = tools::display_path(root, to);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(from, ec))) {
    if (git::may_hold_secrets(after, "") || git::file_may_hold_secrets(before, from))
      return "it may hold secrets";
    return std::nullopt;
  }
  size_t seen = 0;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (++seen > kMovedEntriesLookedAt)
      return "it holds more files than were looked at for secrets";
    const std::string rest = it->path().lexically_relative(from).generic_string();
    if (git::may_hold_secrets(before + "/" + rest, "") ||
        git::may_hold_secrets(after + "/" + rest, ""))
      return before + "/" + rest + " may hold secrets";
  }
  return std::nullopt;
}

}  // namespace

gui::Task<std::string> list_dir_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> path = required_str(args, "path");
  if (!path.ok()) co_return fail(c, id, path.message());
  co_return co_await text_result(c, id, list_dir_task(*c.app, c.root, *path));
}

gui::Task<std::string> search_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> pattern = required_str(args, "pattern");
  if (!pattern.ok()) co_return fail(c, id, pattern.message());
  co_return co_await text_result(
      c, id,
      search_task(*c.app, c.root, *pattern, optional_str(args, "path"), optional_str(args, "glob"),
                  flag(args, "case_sensitive")));
}

gui::Task<std::string> find_files_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> pattern = required_str(args, "pattern");
  if (!pattern.ok()) co_return fail(c, id, pattern.message());
  co_return co_await text_result(
      c, id, find_files_task(*c.app, c.root, *pattern, optional_str(args, "path")));
}

gui::Task<std::string> read_file_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> path_arg = required_str(args, "path");
  if (!path_arg.ok()) co_return fail(c, id, path_arg.message());
  std::optional<uint64_t> start = optional_u64(args, "start_line");
  std::optional<uint64_t> end = optional_u64(args, "end_line");
  Result<fs::path> path = tools::resolve_path(c.root, *path_arg);
  if (!path.ok()) co_return fail(c, id, path.message());
  auto secret = read_may_hold_secrets(c, *path_arg, *path);
  if (co_await secret) {
    // What it holds would go to the model, and from there anywhere the model sends it.
    std::optional<PanelFacts> facts = c.panel ? c.panel->facts(c.chat) : std::nullopt;
    const bool full = facts && facts->settings.access == ToolAccess::Full;
    if (!c.can_ask && !full) co_return fail(c, id, std::string(kSubAgentSecretReadRefused));
    std::string card = "Read " + tools::display_path(c.root, *path) + ": it may hold secrets";
    auto asking = approval_result(c, id, std::move(card), kToolDeclined);
    if (std::optional<std::string> refused = co_await asking) co_return *refused;
  }
  if (is_image_path(*path)) {
    co_return co_await read_image(c, id, *path, tools::display_path(c.root, *path));
  }
  auto editor = c.workspace ? c.workspace->editor_text(*path) : std::nullopt;
  if (editor && *editor) {
    co_return done(c, id, tools::format_lines(**editor, start, end), std::nullopt);
  }
  auto job = read_file_task(*c.app, c.root, *path_arg, start, end);
  Result<std::string> text = co_await job;
  if (!text.ok()) co_return fail(c, id, text.message());
  co_return done(c, id, *text, std::nullopt);
}

gui::Task<std::string> edit_file_tool(ToolContext c, std::string id, Json args) {
  co_return co_await write_tool(c, id, std::move(args), true);
}

gui::Task<std::string> write_file_tool(ToolContext c, std::string id, Json args) {
  co_return co_await write_tool(c, id, std::move(args), false);
}

gui::Task<std::string> delete_file_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> path_arg = required_str(args, "path");
  if (!path_arg.ok()) co_return fail(c, id, path_arg.message());
  Result<fs::path> path = tools::resolve_path(c.root, *path_arg);
  if (!path.ok()) co_return fail(c, id, path.message());
  std::string display = tools::display_path(c.root, *path);
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(*path, ec))) {
    co_return fail(
        c, id,
        display +
            " is a folder. delete_file removes files; move the folder with move_file, or "
            "ask the user.");
  }
  if (!path_exists(*path)) co_return fail(c, id, "There's no file at " + display + ".");
  auto guarded = change_card(c, "Delete " + display,
                             {{tools::given_path(c.root, *path_arg), *path}}, std::nullopt);
  std::optional<std::string> card = co_await guarded;
  auto asking = change_approval(c, id, std::move(card));
  if (std::optional<std::string> refused = co_await asking) co_return *refused;
  auto current = current_text(c, *path);
  std::optional<std::string> old_text = current ? *current : std::nullopt;
  if (c.panel) c.panel->apply(step::TrashPath{*path});
  if (path_exists(*path)) co_return fail(c, id, "Couldn't move " + display + " to the Trash.");
  std::string moved = "Moved " + display + " to the Trash.";
  std::optional<ToolDetail> detail;
  if (old_text) {
    detail = diff_detail(display, *old_text, "", false);
    if (c.panel) {
      c.panel->apply(step::RecordFileRemoval{c.chat, id, FileChange{*path, old_text, {}}});
    }
  } else {
    detail = text_detail(moved);
  }
  co_return done(c, id, moved, std::move(detail));
}

gui::Task<std::string> move_file_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> from_arg = required_str(args, "from");
  if (!from_arg.ok()) co_return fail(c, id, from_arg.message());
  Result<std::string> to_arg = required_str(args, "to");
  if (!to_arg.ok()) co_return fail(c, id, to_arg.message());
  Result<fs::path> from = tools::resolve_path(c.root, *from_arg);
  if (!from.ok()) co_return fail(c, id, from.message());
  Result<fs::path> to = tools::resolve_path(c.root, *to_arg);
  if (!to.ok()) co_return fail(c, id, to.message());
  if (*from == tools::canonical_root(c.root)) {
    co_return fail(c, id, "The project folder itself can't be moved.");
  }
  std::string from_display = tools::display_path(c.root, *from);
  std::string to_display = tools::display_path(c.root, *to);
  const std::string action = "Move " + from_display + " to " + to_display;
  auto guarded = change_card(
      c, action,
      {{tools::given_path(c.root, *to_arg), *to}, {tools::given_path(c.root, *from_arg), *from}},
      *to);
  std::optional<std::string> card = co_await guarded;
  auto looking = c.app->background(
      [root = c.root, from = *from, to = *to] { return secrets_moved(root, from, to); });
  if (std::optional<std::string> secrets = co_await looking)
    card = (card ? *card + "; " : action + ": ") + *secrets;
  auto asking = change_approval(c, id, std::move(card));
  if (std::optional<std::string> refused = co_await asking) co_return *refused;
  auto moved = c.workspace ? c.workspace->move_for_agent(*from, *to) : std::nullopt;
  if (!moved) co_return fail(c, id, "The workspace is gone.");
  if (!moved->ok()) co_return fail(c, id, moved->message());
  if (c.panel) c.panel->apply(step::RecordFileChange{c.chat, id, FileChange{*to, {}, *from}});
  std::string text = "Moved " + from_display + " to " + to_display + ".";
  co_return done(c, id, text, text_detail(text));
}

}  // namespace ai::agent
