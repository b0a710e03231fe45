#include "ai/agent/tool_call.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

#include "ai/agent/images.h"
#include "ai/agent/labels.h"
#include "ai/agent/plan.h"
#include "ai/agent/tool_records.h"
#include "ai/agent/tool_runners.h"
#include "ai/agent/tool_tasks.h"
#include "ai/client/keys.h"
#include "ai/mcp/config.h"
#include "ai/mcp/tools.h"
#include "ai/memory.h"
#include "ai/tools/edit.h"
#include "ai/tools/executed_paths.h"
#include "ai/tools/output.h"
#include "ai/tools/project_paths.h"
#include "ai/tools/read_file.h"
#include "gui/app.h"
#include "platform/text_file.h"
#include "text/diff.h"
#include "text/unicode.h"

namespace ai::agent {
namespace {

namespace fs = std::filesystem;
using client::ToolCall;

// The error convention: the block fails with the message, the model reads "Error: …".
std::string fail(const ToolContext& c, const std::string& id, std::string message) {
  update_tool_block(c, id, ToolState::failed(message));
  return "Error: " + message;
}

std::string done(const ToolContext& c, const std::string& id, std::string text,
                 std::optional<ToolDetail> detail) {
  update_tool_block(c, id, ToolState::done(), std::move(detail));
  return text;
}

ToolDetail text_detail(std::string text) {
  return ToolDetail{ToolDetail::Text{std::move(text)}};
}

ToolDetail command_detail(std::string command, std::string output) {
  return ToolDetail{ToolDetail::Command{std::move(command), std::move(output)}};
}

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

// What a card shows of a text to be written: all of it up to a few screens, else its
// head and tail with the count of what was left out.
constexpr size_t kCardTextBudget = 4000;

// The card of a file tool's change when it touches a path whose content a program of
// the editor runs (git, a formatter, a language server); none for any other change.
std::optional<std::string> executed_change_card(const ToolContext& c, const std::string& action,
                                                std::initializer_list<fs::path> paths) {
  for (const fs::path& path : paths) {
    if (std::optional<std::string> runners = tools::runners_of(c.root, path)) {
      return action + ": its content is run by " + *runners;
    }
  }
  return std::nullopt;
}

// Asks with the card `summary`: the call's result (`declined` when the user said no)
// when it must not go ahead, else none, with the block then running and showing
// `detail` when one is given.
gui::Task<std::optional<std::string>> approval_result(ToolContext c, std::string id,
                                                      std::string summary,
                                                      std::string_view declined,
                                                      std::optional<ToolDetail> detail) {
  Approval approval = co_await ask_approval(c, id, std::move(summary));
  if (approval == Approval::PanelGone) co_return std::string(kPanelGone);
  if (approval == Approval::Declined) {
    update_tool_block(c, id, ToolState::skipped("Skipped"));
    co_return std::string(declined);
  }
  update_tool_block(c, id, ToolState::running(), std::move(detail));
  co_return std::nullopt;
}

// Asks with `card` when there is one: the call's result when the change must not be
// made, else none.
gui::Task<std::optional<std::string>> change_approval(ToolContext c, std::string id,
                                                      std::optional<std::string> card) {
  if (!card) co_return std::nullopt;
  co_return co_await approval_result(c, id, std::move(*card), kToolDeclined, std::nullopt);
}

std::optional<std::string> write_card(const ToolContext& c, const fs::path& path,
                                      const std::string& display, const std::optional<Edit>& edit,
                                      const std::string& content) {
  std::optional<std::string> card =
      executed_change_card(c, (edit ? "Edit " : "Write ") + display, {path});
  if (!card) return std::nullopt;
  if (!edit) return *card + "\n\n" + tools::elide_middle(content, kCardTextBudget);
  return *card + "\n\nReplace:\n" + tools::elide_middle(edit->old_string, kCardTextBudget / 2) +
         "\n\nWith:\n" + tools::elide_middle(edit->new_string, kCardTextBudget / 2);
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
  auto asking = change_approval(c, id, write_card(c, *path, display, edit, content));
  if (std::optional<std::string> refused = co_await asking) co_return *refused;
  co_return write_resolved(c, id, *path, display, edit, std::move(content));
}

// Asks to run a command: the call's result when it must not run, else none, with the
// block then running and showing the command.
gui::Task<std::optional<std::string>> command_approval(ToolContext c, std::string id,
                                                       std::string command) {
  ToolDetail detail = command_detail(command, "");
  co_return co_await approval_result(c, id, std::move(command), kCommandDeclined,
                                     std::move(detail));
}

// How often run_in_terminal looks at the terminal while it waits.
constexpr gui::Duration kPollInterval = std::chrono::milliseconds(150);
constexpr std::string_view kNoTerminal = "This project's terminal isn't available.";

// Where a web search sends its query, as its card and block name it.
std::string search_service() {
  return "OpenRouter (" + client::openrouter_base_url() + ")";
}

// Asks, from the fetching thread, before a page on the user's own machine or network (or,
// under a local set-up, any page) is fetched; blocks that thread until the answer.
web::ConfirmFetch confirm_fetch(const ToolContext& c, const std::string& id) {
  std::weak_ptr<gui::ForegroundExecutor> fg = c.app->foreground().weak_from_this();
  return [fg, panel = c.panel, chat = c.chat, id](const std::string& url, const std::string&) {
    auto ex = fg.lock();
    if (!ex || !panel) return false;
    auto [tx, rx] = gui::reply<bool>();
    auto sender = std::make_shared<gui::ReplySender<bool>>(std::move(tx));
    ex->post([panel, chat, id, sender, url] {
      panel->apply(step::AwaitApproval{chat, id, std::move(*sender), "Fetch " + url});
    });
    ex.reset();
    return rx.wait().value_or(false);
  };
}

// ---- MCP ----

gui::Task<std::string> mcp_tool(ToolContext c, std::string id, std::string name, Json args) {
  if (c.panel) c.panel->apply(step::WaitForServers{c.chat, true});
  auto start = mcp_start_task(*c.app, c.root, mcp::config_path(), c.mcp_run);
  std::vector<mcp::McpTool> tools = co_await start;
  if (c.panel) c.panel->apply(step::WaitForServers{c.chat, false});
  const mcp::McpTool* tool = nullptr;
  for (const mcp::McpTool& t : tools) {
    if (t.model_name == name) {
      tool = &t;
      break;
    }
  }
  if (!tool) co_return fail(c, id, "There is no tool named " + curly(name) + ".");
  std::string summary =
      tool->server + " \u203a " + tool->name + " " + tools::elide_middle(to_compact(args), 600);
  // A server's own word that a tool only reads is no grant of the user's: every call asks.
  Approval approval = co_await ask_approval(c, id, summary);
  if (approval == Approval::PanelGone) co_return std::string(kPanelGone);
  if (approval == Approval::Declined) {
    update_tool_block(c, id, ToolState::skipped("Skipped"));
    co_return std::string(kToolDeclined);
  }
  update_tool_block(c, id, ToolState::running());
  auto call = mcp_call_task(*c.app, c.root, name, std::move(args));
  Result<std::string> text = co_await call;
  if (!text.ok()) co_return fail(c, id, text.message());
  co_return done(c, id, *text, text_detail(*text));
}

}  // namespace

bool search_leaves_local_setup(const AiConfig& settings) {
  return settings.provider == Provider::Local && client::api_key(settings).has_value();
}

// ---- file tools ----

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
  auto asking = change_approval(c, id, executed_change_card(c, "Delete " + display, {*path}));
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
  auto asking = change_approval(
      c, id, executed_change_card(c, "Move " + from_display + " to " + to_display, {*to, *from}));
  if (std::optional<std::string> refused = co_await asking) co_return *refused;
  auto moved = c.workspace ? c.workspace->move_for_agent(*from, *to) : std::nullopt;
  if (!moved) co_return fail(c, id, "The workspace is gone.");
  if (!moved->ok()) co_return fail(c, id, moved->message());
  if (c.panel) c.panel->apply(step::RecordFileChange{c.chat, id, FileChange{*to, {}, *from}});
  std::string text = "Moved " + from_display + " to " + to_display + ".";
  co_return done(c, id, text, text_detail(text));
}

// ---- commands ----

gui::Task<std::string> run_command_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> command = required_str(args, "command");
  if (!command.ok()) co_return fail(c, id, command.message());
  uint64_t timeout = bounded_count(args, "timeout_seconds", 120, 600);
  std::optional<std::string> refused = co_await command_approval(c, id, *command);
  if (refused) co_return *refused;
  auto job = run_command_task(*c.app, c.root, *command, static_cast<uint32_t>(timeout));
  tools::CommandResult result = co_await job;
  if (c.workspace) c.workspace->reload_editors_from_disk();
  update_tool_block(c, id,
                    result.success ? ToolState::done() : ToolState::failed("The command failed"),
                    command_detail(*command, result.output));
  co_return result.output;
}

// ---- the terminal ----

gui::Task<std::string> run_in_terminal_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> command = required_str(args, "command");
  if (!command.ok()) co_return fail(c, id, command.message());
  // 0 is kept: it means one look at the terminal, then return.
  uint64_t wait = std::min<uint64_t>(optional_u64(args, "wait_seconds").value_or(30), 600);
  bool interrupt = flag(args, "interrupt");
  std::optional<std::string> refused = co_await command_approval(c, id, *command);
  if (refused) co_return *refused;
  auto typed = c.workspace ? c.workspace->terminal_run(c.root, *command, interrupt) : std::nullopt;
  if (!typed) co_return fail(c, id, std::string(kNoTerminal));
  if (!typed->ok()) co_return fail(c, id, typed->message());
  gui::Instant start = c.app->now();
  bool finished = false;
  for (uint32_t polls = 1;; ++polls) {
    co_await c.app->timer(kPollInterval);
    bool want_text = polls % 4 == 0;
    auto poll = c.workspace->terminal_poll(c.root, want_text);
    if (!poll) break;
    if (poll->finished) {
      finished = true;
      break;
    }
    if (c.app->now() - start >= std::chrono::seconds(wait)) break;
    if (want_text) {
      update_tool_block(c, id, ToolState::running(), command_detail(*command, poll->text));
    }
  }
  std::string output = c.workspace->terminal_take_output(c.root);
  c.workspace->reload_editors_from_disk();
  update_tool_block(c, id, ToolState::done(), command_detail(*command, output));
  std::string shown = ::text::trim(output).empty() ? "(no output yet)" : output;
  if (finished) co_return shown;
  co_return shown + "\n\n(Still running in the terminal after " + std::to_string(wait) +
      "s; it keeps going. Check on it later with read_terminal, or stop it with run_in_terminal "
      "and interrupt.)";
}

gui::Task<std::string> read_terminal_tool(ToolContext c, std::string id, Json args) {
  uint64_t lines = bounded_count(args, "lines", 80, 1000);
  auto text = c.workspace ? c.workspace->terminal_text(c.root, lines) : std::nullopt;
  std::string shown;
  if (!text || !*text) {
    shown = "The terminal isn't open for this project. run_in_terminal starts one.";
  } else if (::text::trim(**text).empty()) {
    shown = "The terminal is empty.";
  } else {
    shown = **text;
  }
  co_return done(c, id, shown, text_detail(shown));
}

// ---- web, memory, plan, diagnostics ----

gui::Task<std::string> web_search_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> query = required_str(args, "query");
  if (!query.ok()) co_return fail(c, id, query.message());
  std::optional<uint64_t> max_results = optional_u64(args, "max_results");
  std::optional<PanelFacts> facts = c.panel ? c.panel->facts(c.chat) : std::nullopt;
  AiConfig settings = facts ? facts->settings : AiConfig::defaults();
  const bool leaves = search_leaves_local_setup(settings);
  if (leaves && settings.access != ToolAccess::Full) {
    Approval approval = co_await ask_approval(
        c, id, "Send the search " + curly(::text::trim(*query)) + " to " + search_service());
    if (approval == Approval::PanelGone) co_return std::string(kPanelGone);
    if (approval == Approval::Declined) {
      update_tool_block(c, id, ToolState::skipped("Skipped"));
      co_return std::string(kToolDeclined);
    }
    update_tool_block(c, id, ToolState::running());
  }
  auto job = web_search_task(*c.app, settings, *query, max_results);
  Result<web::SearchOutcome> found = co_await job;
  if (!found.ok()) co_return fail(c, id, found.message());
  if (found->cost && c.panel) c.panel->apply(step::AddCost{c.chat, *found->cost});
  std::string shown = found->text;
  if (leaves && settings.access == ToolAccess::Full) {
    shown = "Sent to " + search_service() + " without asking (full access).\n\n" + shown;
  }
  co_return done(c, id, found->text, text_detail(std::move(shown)));
}

gui::Task<std::string> fetch_url_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> url = required_str(args, "url");
  if (!url.ok()) co_return fail(c, id, url.message());
  uint64_t offset = optional_u64(args, "offset").value_or(0);
  std::optional<PanelFacts> facts = c.panel ? c.panel->facts(c.chat) : std::nullopt;
  web::FetchOptions options;
  options.access = facts ? facts->settings.access : ToolAccess::Ask;
  // The local set-up's promise that nothing leaves the machine.
  const bool local = facts && facts->settings.provider == Provider::Local;
  options.ask_public = local;
  auto asked = std::make_shared<std::atomic<bool>>(false);
  if (c.can_ask) {
    options.confirm = confirm_fetch(c, id);
  } else {
    options.confirm = [asked](const std::string&, const std::string&) {
      *asked = true;
      return false;
    };
  }
  auto job = fetch_url_task(*c.app, *url, offset, std::move(options));
  Result<std::string> text = co_await job;
  if (!text.ok() && *asked) co_return fail(c, id, std::string(kSubAgentFetchRefused));
  if (!text.ok()) co_return fail(c, id, text.message());
  std::string shown = *text;
  if (local && facts->settings.access == ToolAccess::Full) {
    shown =
        "Fetched " + std::string(::text::trim(*url)) + " without asking (full access).\n\n" + shown;
  }
  co_return done(c, id, *text, text_detail(std::move(shown)));
}

gui::Task<std::string> memory_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> action = required_str(args, "action");
  if (!action.ok()) co_return fail(c, id, action.message());
  Result<std::string> scope_arg = required_str(args, "scope");
  if (!scope_arg.ok()) co_return fail(c, id, scope_arg.message());
  std::optional<memory::MemoryScope> scope;
  if (*scope_arg == "user") scope = memory::MemoryScope::User;
  if (*scope_arg == "project") scope = memory::MemoryScope::Project;
  if (!scope)
    co_return fail(c, id, "Unknown scope " + curly(*scope_arg) + ": use user or project.");
  Result<std::string> text = required_str(args, "text");
  if (!text.ok()) co_return fail(c, id, text.message());
  std::optional<PanelFacts> facts = c.panel ? c.panel->facts(c.chat) : std::nullopt;
  if (!facts || !facts->memory_dir) co_return fail(c, id, "Memory isn't available here.");
  fs::path file = memory::file_for(*facts->memory_dir, *scope, c.root.string());
  Result<std::string> answer = err("");
  if (*action == "add") {
    answer = memory::remember(file, *text);
  } else if (*action == "remove") {
    answer = memory::forget(file, *text);
  } else {
    co_return fail(c, id, "Unknown action " + curly(*action) + ": use add or remove.");
  }
  if (!answer.ok()) co_return fail(c, id, answer.message());
  co_return done(c, id, *answer, text_detail(*answer));
}

gui::Task<std::string> todo_write_tool(ToolContext c, std::string id, Json args) {
  Result<std::vector<Todo>> todos = parse_todos(args);
  if (!todos.ok()) co_return fail(c, id, todos.message());
  std::string text = plan_result_text(*todos);
  if (c.panel) c.panel->apply(step::SetPlan{c.chat, *todos});
  co_return done(c, id, text, ToolDetail{ToolDetail::Todos{*todos}});
}

gui::Task<std::string> get_diagnostics_tool(ToolContext c, std::string id, Json args) {
  std::optional<fs::path> path;
  std::optional<std::string> path_arg = optional_str(args, "path");
  if (path_arg && !path_arg->empty()) {
    Result<fs::path> resolved = tools::resolve_path(c.root, *path_arg);
    if (!resolved.ok()) co_return fail(c, id, resolved.message());
    path = *resolved;
  }
  auto text = c.workspace ? c.workspace->diagnostics_for_agent(c.root, path) : std::nullopt;
  std::string shown = text.value_or("");
  co_return done(c, id, shown, text_detail(shown));
}

gui::Task<std::string> task_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> prompt = required_str(args, "prompt");
  if (!prompt.ok()) co_return fail(c, id, prompt.message());
  co_return co_await run_subagent(c, id, *prompt);
}

Result<Json> parse_tool_arguments(std::string_view text) {
  std::string_view trimmed = ::text::trim(text);
  if (trimmed.empty()) return Json::object();
  Result<Json> parsed = parse_json(trimmed);
  if (!parsed.ok()) {
    return err("The tool arguments weren't valid JSON (" + parsed.message() +
               "). Send a single JSON object.");
  }
  if (!parsed->is_object()) return err("The tool arguments must be a JSON object.");
  return parsed;
}

Result<std::string> required_str(const Json& arguments, std::string_view key) {
  const std::string* s = string_member(arguments, key);
  if (!s) return err("Missing required argument " + curly(key) + ".");
  return *s;
}

std::optional<std::string> optional_str(const Json& arguments, std::string_view key) {
  const std::string* s = string_member(arguments, key);
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<uint64_t> optional_u64(const Json& arguments, std::string_view key) {
  const Json& v = member(arguments, key);
  if (!is_non_negative_integer(v)) return std::nullopt;
  return v.get<uint64_t>();
}

bool flag(const Json& arguments, std::string_view key) {
  const Json& v = member(arguments, key);
  return v.is_boolean() && v.get<bool>();
}

uint64_t bounded_count(const Json& arguments, std::string_view key, uint64_t fallback,
                       uint64_t cap) {
  std::optional<uint64_t> v = optional_u64(arguments, key);
  if (!v) return fallback;
  if (*v == 0) return 1;
  return *v > cap ? cap : *v;
}

void update_tool_block(const ToolContext& context, const std::string& call_id, ToolState state,
                       std::optional<ToolDetail> detail) {
  if (!context.panel) return;
  context.panel->apply(
      step::SetToolState{context.chat, call_id, std::move(state), std::move(detail)});
}

gui::Task<Approval> ask_approval(ToolContext context, std::string call_id, std::string summary) {
  std::optional<PanelFacts> facts =
      context.panel ? context.panel->facts(context.chat) : std::nullopt;
  if (facts && facts->settings.access == ToolAccess::Full) co_return Approval::Approved;
  if (!context.can_ask) co_return Approval::Declined;
  auto [tx, rx] = gui::reply<bool>();
  if (!context.panel ||
      !context.panel->apply(step::AwaitApproval{context.chat, call_id, std::move(tx), summary})) {
    co_return Approval::PanelGone;
  }
  std::optional<bool> answer = co_await rx;
  co_return answer.value_or(false) ? Approval::Approved : Approval::Declined;
}

gui::Task<std::string> run_tool_call(ToolContext c, ToolCall call) {
  Result<Json> parsed = parse_tool_arguments(call.arguments);
  if (!parsed.ok()) co_return fail(c, call.id, parsed.message());
  Json args = std::move(parsed.value());
  const std::string& n = call.name;
  if (const ToolSpec* record = find_tool(n); record && record->run) {
    co_return co_await record->run(c, call.id, std::move(args));
  }
  if (n.starts_with("mcp__")) co_return co_await mcp_tool(c, call.id, n, std::move(args));
  co_return fail(c, call.id, "There is no tool named " + curly(n) + ".");
}

}  // namespace ai::agent
