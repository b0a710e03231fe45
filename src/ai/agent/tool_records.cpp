/*
 * Keeps the table of built-in tools, where one record joins what the model is told about a tool,
 * the function that runs it and the labels shown for it. The table is built on first use, checked
 * for repeated names and then left unchanged, so pointers and spans into it stay good until the
 * program exits. Lookups by name, the read-only test and the definitions for the model read that
 * one table, so a new record reaches them without further registration. The phrases that count
 * calls are chosen by group rather than by tool.
 */
#include "ai/agent/tool_records.h"

#include <optional>

#include "ai/agent/labels.h"
#include "ai/agent/tool_runners.h"
#include "ai/tools/schema.h"
#include "core/fatal.h"

namespace ai::agent {
namespace {

using tools::described;
using tools::enumerated;
using tools::props;
using tools::typed;

// Builds the three forms in the order present, past, asking; swapping two arguments would still
// compile and show the wrong tense. Use it directly when the forms differ in more than the verb.
ToolLabels both(std::string present, std::string past, std::string asking) {
  return {std::move(present), std::move(past), std::move(asking)};
}

// The same words after each form's verb.
ToolLabels verbs(std::string_view present, std::string_view past, std::string_view asking,
                 const std::string& tail) {
  // Nothing is put between verb and tail, so each verb must bring its own trailing space: "Listing
  // " and "src" give "Listing src".
  return both(std::string(present) + tail, std::string(past) + tail, std::string(asking) + tail);
}

std::string arg(const Json& arguments, std::string_view key) {
  return tool_arg_str(arguments, key);
}

// Reads a line number the way optional_u64 does: a missing, negative or non-integer value counts
// as absent, so it drops out of the label instead of failing.
std::optional<uint64_t> line_arg(const Json& arguments, std::string_view key) {
  const Json& v = member(arguments, key);
  if (!is_non_negative_integer(v)) return std::nullopt;
  return v.get<uint64_t>();
}

std::string read_range(const Json& arguments) {
  auto start = line_arg(arguments, "start_line");
  auto end = line_arg(arguments, "end_line");
  if (start && end) {
    return " (lines " + std::to_string(*start) + "\u2013" + std::to_string(*end) + ")";
  }
  if (start) return " (from line " + std::to_string(*start) + ")";
  return "";
}

// Schema of the plan: an array of objects, each needing both a content text and one of three
// status words. The item is moved into the array's schema at the end, so it has to be complete
// before that.
Json todo_list() {
  Json item = typed("object");
  item["properties"] = props({{"content", described("string", "The step, in a few words.")},
                              {"status", enumerated({"pending", "in_progress", "completed"})}});
  item["required"] = Json::array({"content", "status"});
  Json todos = typed("array");
  todos["items"] = std::move(item);
  return todos;
}

// Designated initializers must follow the order in which ToolSpec declares its members, and a
// member left out keeps its default. The order of the records is the order in which
// tool_definitions lists the tools. prompt_place is a separate order for the four project tools:
// find_files 0, list_dir 1, search 2, read_file 3. Moving a record therefore changes the first
// order but not the second.
std::vector<ToolSpec> records() {
  return {
      {
          .name = "list_dir",
          .description =
              "List the files and folders in a directory of the project. Use \".\" for the "
              "project root. Build output and dependency folders are hidden.",
          .properties =
              [] {
                // This is a function and not a stored value, so the schema is made when
                // tool_definitions asks for it.
                return props(
                    {{"path", described("string", "Directory, relative to the project root.")}});
              },
          .required = {"path"},
          .read_only = true,
          .for_sub_agent = true,
          .reach = ToolReach::project,
          .prompt_place = 1,
          .run = list_dir_tool,
          .labels =
              [](const Json& a) { return verbs("Listing ", "Listed ", "List ", arg(a, "path")); },
          .icon = ToolIcon::folder,
          .group = ToolGroup::folders,
      },
      {
          .name = "read_file",
          .description =
              "Read a text file. Returns numbered lines. Includes unsaved changes from the "
              "editor. Use start_line/end_line for large files.",
          .properties =
              [] {
                return props(
                    {{"path", described("string", "File, relative to the project root.")},
                     {"start_line", described("integer", "First line to return (1-based).")},
                     {"end_line", described("integer", "Last line to return, inclusive.")}});
              },
          .required = {"path"},
          .read_only = true,
          .for_sub_agent = true,
          .reach = ToolReach::project,
          .prompt_place = 3,
          .run = read_file_tool,
          .labels =
              [](const Json& a) {
                return verbs("Reading ", "Read ", "Read ", arg(a, "path") + read_range(a));
              },
          .icon = ToolIcon::file_text,
          .group = ToolGroup::file_reads,
      },
      {
          .name = "search",
          .description =
              "Search the project's text files for a regular expression. Returns matching "
              "lines as path:line: text.",
          .properties =
              [] {
                // Defaults appear only as words in the descriptions; nothing here fills them in.
                // When search_tool treats a missing case_sensitive differently, this text has to
                // change with it.
                return props(
                    {{"pattern", described("string", "A regular expression (RE2 syntax).")},
                     {"path",
                      described("string", "Optional folder or file to limit the search to.")},
                     {"glob", described("string",
                                        "Optional file pattern to limit the search to, like "
                                        "\"*.rs\" or \"src/**/*.{ts,tsx}\".")},
                     {"case_sensitive", described("boolean", "Defaults to false.")}});
              },
          .required = {"pattern"},
          .read_only = true,
          .for_sub_agent = true,
          .reach = ToolReach::project,
          .prompt_place = 2,
          .run = search_tool,
          .labels =
              [](const Json& a) {
                // The quotes set the pattern apart from the words before it, which helps when it
                // holds spaces or reads like plain English.
                return verbs("Searching for ", "Searched for ", "Search for ",
                             curly(arg(a, "pattern")));
              },
          .icon = ToolIcon::search,
          .group = ToolGroup::searches,
      },
      {
          .name = "find_files",
          .description =
              "Find files by name or path pattern, anywhere in the project. Returns matching "
              "paths, relative to the project root. A pattern without a slash matches file "
              "names (\"*.toml\", \"*config*\"); one with a slash matches the whole path "
              "(\"src/**/*.rs\").",
          .properties =
              [] {
                // The description says what a slash in the pattern changes, and this text says
                // what the glob signs mean. The model needs both to write a pattern that matches,
                // so keep them in step with find_files_tool.
                return props({{"pattern", described("string",
                                                    "A glob: * matches within a name, ** across "
                                                    "folders, ? one character, {a,b} either.")},
                              {"path", described("string", "Optional folder to look in.")}});
              },
          .required = {"pattern"},
          .read_only = true,
          .for_sub_agent = true,
          .reach = ToolReach::project,
          .prompt_place = 0,
          .run = find_files_tool,
          .labels =
              [](const Json& a) { return verbs("Finding ", "Found ", "Find ", arg(a, "pattern")); },
          .icon = ToolIcon::search,
          .group = ToolGroup::searches,
      },
      {
          .name = "edit_file",
          .description =
              "Replace text in an existing file. old_string must match the file exactly "
              "(including whitespace) and be unique unless replace_all is true. Read the file "
              "first.",
          .properties =
              [] {
                // This record and the three after it change files, and they leave read_only and
                // for_sub_agent at their defaults. Setting either one would change what
                // is_read_only answers or mark the tool for sub-agents.
                return props(
                    {{"path", typed("string")},
                     {"old_string", described("string", "The exact text to replace.")},
                     {"new_string", described("string", "The replacement text.")},
                     {"replace_all",
                      described("boolean", "Replace every occurrence. Defaults to false.")}});
              },
          .required = {"path", "old_string", "new_string"},
          .run = edit_file_tool,
          .labels =
              [](const Json& a) { return verbs("Editing ", "Edited ", "Edit ", arg(a, "path")); },
          .icon = ToolIcon::pencil,
          .group = ToolGroup::file_edits,
      },
      {
          .name = "write_file",
          .description =
              "Create a file, or completely replace an existing one. Prefer edit_file for "
              "changes to existing files.",
          .properties =
              [] {
                // The content stands for the whole file, so text of an existing file that the
                // model leaves out is gone after the write. That is why the description steers
                // changes to edit_file.
                return props({{"path", typed("string")},
                              {"content", described("string", "The full file contents.")}});
              },
          .required = {"path", "content"},
          .run = write_file_tool,
          .labels =
              [](const Json& a) { return verbs("Writing ", "Wrote ", "Write ", arg(a, "path")); },
          .icon = ToolIcon::pencil,
          .group = ToolGroup::file_edits,
      },
      {
          .name = "delete_file",
          .description =
              "Move a file in the project to the Trash. The user can undo it from the chat.",
          .properties =
              [] {
                return props({{"path", typed("string")}});
              },
          .required = {"path"},
          .run = delete_file_tool,
          .labels =
              [](const Json& a) {
                // The label speaks of deleting, while the description tells the model that the
                // file goes to the Trash and can be brought back.
                return verbs("Deleting ", "Deleted ", "Delete ", arg(a, "path"));
              },
          .icon = ToolIcon::trash,
          .group = ToolGroup::deletes,
      },
      {
          .name = "move_file",
          .description =
              "Move or rename a file or folder in the project. Open editors follow it. Fails "
              "if something is already at the destination.",
          .properties =
              [] {
                // Both ends are full paths, so a rename within a folder repeats the folder: from
                // "src/a.cpp" to "src/b.cpp".
                return props(
                    {{"from", described("string", "The current path.")},
                     {"to", described("string", "The new path; missing folders are created.")}});
              },
          .required = {"from", "to"},
          .run = move_file_tool,
          .labels =
              [](const Json& a) {
                // Both paths are joined into one tail first, so all three forms show the whole
                // move, as in "Move a.txt → docs/a.txt".
                return verbs("Moving ", "Moved ", "Move ",
                             arg(a, "from") + " \u2192 " + arg(a, "to"));
              },
          .icon = ToolIcon::pencil,
          .group = ToolGroup::moves,
      },
      {
          .name = "run_command",
          .description =
              "Run a shell command in the project root and return its output. Depending on "
              "the user's settings they may have to approve it first. Use it to build, test or "
              "inspect; avoid anything destructive.",
          .ends_with_shell_note = true,
          .properties =
              [] {
                // The 120 and 600 are told to the model in words only and are not enforced by this
                // schema, so they must agree with what run_command_tool does.
                return props(
                    {{"command", typed("string")},
                     {"timeout_seconds", described("integer", "Defaults to 120, at most 600.")}});
              },
          .required = {"command"},
          .run = run_command_tool,
          .labels =
              [](const Json& a) { return verbs("Running ", "Ran ", "Run ", arg(a, "command")); },
          .icon = ToolIcon::terminal,
          .group = ToolGroup::commands,
      },
      {
          .name = "run_in_terminal",
          .description =
              "Type a command into the user's terminal panel, which they can see, and run it "
              "there. Returns its output once the prompt comes back, or after wait_seconds if "
              "it's still going; it keeps running either way. Use it for dev servers, watchers "
              "and other long-running processes, or when the user asks for something to run in "
              "their terminal. Use run_command for ordinary builds, tests and checks. Approval "
              "works like run_command.",
          .ends_with_shell_note = true,
          .properties =
              [] {
                // wait_seconds bounds how long the call waits for output, not how long the command
                // may run: after the default 30 seconds the call returns and the command goes on.
                // As elsewhere, these limits are only text here.
                return props({{"command", typed("string")},
                              {"wait_seconds", described("integer",
                                                         "How long to wait for it to finish. "
                                                         "Defaults to 30, at most 600.")},
                              {"interrupt", described("boolean",
                                                      "Press Ctrl+C first, to stop what's "
                                                      "running there. Defaults to false.")}});
              },
          .required = {"command"},
          .run = run_in_terminal_tool,
          .labels =
              [](const Json& a) {
                // Built with both because verbs gives all three forms the same tail, and here the
                // present form goes without the closing words: "Running make" but "Ran make in the
                // terminal".
                return both("Running " + arg(a, "command"),
                            "Ran " + arg(a, "command") + " in the terminal",
                            "Run " + arg(a, "command") + " in the terminal");
              },
          .icon = ToolIcon::terminal,
          .group = ToolGroup::commands,
      },
      {
          .name = "read_terminal",
          .description =
              "Read the latest output in the user's terminal panel, scrollback included. Use "
              "it when the user refers to something in their terminal, or to check on a "
              "command started with run_in_terminal.",
          .properties =
              [] {
                // The record has no required list because a call without lines is valid; the model
                // is told that it then gets 80.
                return props({{"lines", described("integer",
                                                  "How many lines from the end. Defaults to "
                                                  "80, at most 1000.")}});
              },
          .read_only = true,
          .run = read_terminal_tool,
          .labels =
              [](const Json&) {
                // The arguments are ignored, so the label is the same however many lines were
                // asked for.
                return both("Reading the terminal", "Read the terminal", "Read the terminal");
              },
          .icon = ToolIcon::terminal,
          .group = ToolGroup::terminal_reads,
      },
      {
          .name = "web_search",
          .description =
              "Search the web. Returns the top results with titles, URLs and excerpts. Use it "
              "for anything you aren't sure of or that may have changed since your training: "
              "library APIs and versions, error messages, documentation, recent news. Each "
              "search costs the user a little, so make queries specific.",
          .properties =
              [] {
                // The query is the only required member. The result limits are again words for the
                // model and have to match web_search_tool.
                return props({{"query", described("string",
                                                  "What to search for, as you'd type it into a "
                                                  "search engine.")},
                              {"max_results", described("integer", "Defaults to 6, at most 10.")}});
              },
          .required = {"query"},
          .read_only = true,
          .for_sub_agent = true,
          .reach = ToolReach::web,
          .run = web_search_tool,
          .labels =
              [](const Json& a) {
                // Naming the web in every form keeps this label distinct from the one for search,
                // which also quotes what was looked for.
                return verbs("Searching the web for ", "Searched the web for ",
                             "Search the web for ", curly(arg(a, "query")));
              },
          .icon = ToolIcon::globe,
          .group = ToolGroup::web_searches,
      },
      {
          .name = "fetch_url",
          .description =
              "Fetch a web page or file over http(s) and return it as readable text; HTML is "
              "converted to Markdown with links kept. Use it to read documentation, a search "
              "result, a README or an API reference in full. Long pages come in parts: pass "
              "the offset the previous part ends with to read on.",
          .properties =
              [] {
                // A long page is read by repeating the call with the same url and a new offset,
                // taken from the end of the part before. No state for this is kept in the record.
                return props({{"url", typed("string")},
                              {"offset", described("integer",
                                                   "Character to start from, for reading on in "
                                                   "a long page. Defaults to 0.")}});
              },
          .required = {"url"},
          .read_only = true,
          .for_sub_agent = true,
          .reach = ToolReach::web,
          .run = fetch_url_tool,
          .labels =
              [](const Json& a) {
                // The label shows what short_url makes of the address, so don't treat it as the
                // full address that will be fetched.
                return verbs("Reading ", "Read ", "Read ", short_url(arg(a, "url")));
              },
          .icon = ToolIcon::globe,
          .group = ToolGroup::pages,
      },
      {
          .name = "todo_write",
          .description =
              "Keep a short plan for the task, shown to the user as a checklist. Use it for "
              "work with three or more steps: write the steps first, keep exactly one "
              "in_progress while you work on it, and mark each completed as soon as it's done. "
              "Each call replaces the whole list. Skip it for quick, simple requests.",
          .properties =
              [] {
                // Steps carry no identifier, since each call sends the whole list again; a step
                // left out of the call is dropped from the plan.
                return props({{"todos", todo_list()}});
              },
          .required = {"todos"},
          .run = todo_write_tool,
          .labels =
              [](const Json&) {
                return both("Updating the plan", "Updated the plan", "Update the plan");
              },
          .icon = ToolIcon::notes,
          .group = ToolGroup::plan,
      },
      {
          .name = "memory",
          .description =
              "Save or remove a note in your long-term memory, which is shown to you at the "
              "start of every future chat. Scope “user” is for the user themself, in every "
              "project: their preferences, how they like you to work, corrections they gave "
              "you. Scope “project” is for facts about this project that aren't obvious from "
              "its files: how to build and test it, conventions, gotchas, decisions. Don't "
              "save what the code or git history already says, or details of the task at "
              "hand. Keep each note to one line; remove notes that turn out wrong.",
          .properties =
              [] {
                // All three members are required for both actions, but text changes its meaning:
                // for add it is the note itself, for remove a piece of an existing note. The word
                // "remove" is also compared in the label below, so rename it in both places.
                return props({{"action", enumerated({"add", "remove"})},
                              {"scope", enumerated({"user", "project"})},
                              {"text", described("string",
                                                 "For add, the note. For remove, enough of the "
                                                 "note's text to pick it out.")}});
              },
          .required = {"action", "scope", "text"},
          .run = memory_tool,
          .labels =
              [](const Json& a) {
                // Shortened before it is quoted, so the closing quote can't be cut off.
                std::string text = curly(shorten_label(arg(a, "text")));
                // Any action other than "remove", a missing one included, gets the remembering
                // words. The label doesn't validate; it only has to give some text.
                if (arg(a, "action") == "remove")
                  return verbs("Forgetting ", "Forgot ", "Forget ", text);
                return verbs("Remembering ", "Remembered ", "Remember ", text);
              },
          .icon = ToolIcon::bookmark,
          .group = ToolGroup::memory,
      },
      {
          .name = "task",
          .description =
              "Hand a self-contained research job to a sub-agent. It works on its own with "
              "read-only tools (reading, searching and finding files, listing folders, the "
              "web, diagnostics) and returns a report. It can't edit files or run commands, "
              "and it doesn't see this conversation, so give it everything it needs. Use it "
              "for broad questions that would otherwise fill this conversation with output, "
              "like finding every place something is handled or researching an API. Several "
              "can run at once.",
          .properties =
              [] {
                // The description feeds the label, while the instructions belong in prompt. The
                // sub-agent doesn't see the conversation, so anything missing from prompt is
                // unknown to it.
                return props(
                    {{"description",
                      described("string", "What it's doing, in three to five words.")},
                     {"prompt", described("string",
                                          "The full instructions, including what to report "
                                          "back.")}});
              },
          .required = {"description", "prompt"},
          .read_only = true,
          .run = task_tool,
          .labels =
              [](const Json& a) {
                // The description lands in the middle of a sentence, after the verb, hence
                // lowercase_start.
                return verbs("Delegating ", "Delegated ", "Delegate ",
                             lowercase_start(arg(a, "description")));
              },
          .icon = ToolIcon::bot,
          .group = ToolGroup::sub_agents,
      },
      {
          .name = "get_diagnostics",
          .description =
              "List the errors and warnings the language servers report, with their full "
              "messages and notes: across the whole project, or for one file when a path is "
              "given. The same list the user sees in the Problems panel. Check it after "
              "editing code, and when the user mentions errors.",
          .properties =
              [] {
                // Without a required list an empty object is a valid call, and it means the whole
                // project. The label below has to handle the missing path for that reason.
                return props({{"path", described("string",
                                                 "Optional file, relative to the project root.")}});
              },
          .read_only = true,
          .for_sub_agent = true,
          .run = get_diagnostics_tool,
          .labels =
              [](const Json& a) {
                std::string path = arg(a, "path");
                // Without this branch a call with no path would leave a gap in the label, with two
                // spaces between the verb and "for problems".
                if (path.empty()) {
                  return both("Checking open files for problems", "Checked open files for problems",
                              "Check open files for problems");
                }
                // The fixed words come after the path, so they are part of the tail: "Checking
                // src/a.cpp for problems".
                return verbs("Checking ", "Checked ", "Check ", path + " for problems");
              },
          .icon = ToolIcon::alert_triangle,
          .group = ToolGroup::diagnostics,
      },
  };
}

// The language runs the initializer of a local static once, even when several threads arrive
// together, so no reader sees a table that hasn't been checked. The initializer must not call
// find_tool or anything else that comes back here, because re-entering it is undefined behaviour.
const std::vector<ToolSpec>& catalogue() {
  static const std::vector<ToolSpec> kTools = [] {
    std::vector<ToolSpec> tools = records();
    expect_names_apart(tools);
    return tools;
  }();
  return kTools;
}

}  // namespace

// find_tool returns the first match, so a second record of the same name could never be reached;
// this reports the clash when the table is built. Starting j at i + 1 compares each pair once and
// never a record with itself: 17 records make 136 comparisons. An empty or one-record span passes.
void expect_names_apart(std::span<const ToolSpec> tools) {
  for (size_t i = 0; i < tools.size(); ++i) {
    for (size_t j = i + 1; j < tools.size(); ++j) {
      if (tools[i].name != tools[j].name) continue;
      const std::string message =
          "two tool records are named \u201c" + std::string(tools[i].name) + "\u201d";
      core::fail(message);
    }
  }
}

// The first phrase is for a single call and the second for several, with # holding the place of
// the number. Some single phrases carry no number because "Searched the web" reads better than a
// count of one.
CountPhrases group_phrases(ToolGroup group) {
  switch (group) {
    case ToolGroup::commands:
      return {"Ran 1 command", "Ran # commands"};
    case ToolGroup::file_reads:
      return {"Read 1 file", "Read # files"};
    case ToolGroup::file_edits:
      return {"Edited 1 file", "Edited # files"};
    case ToolGroup::moves:
      return {"Moved 1 file", "Moved # files"};
    case ToolGroup::deletes:
      return {"Deleted 1 file", "Deleted # files"};
    // Both search and find_files belong to this group, so the phrase speaks of searching in
    // general and names neither files nor text.
    case ToolGroup::searches:
      return {"Searched 1 time", "Searched # times"};
    case ToolGroup::web_searches:
      return {"Searched the web", "Searched the web # times"};
    case ToolGroup::pages:
      return {"Read 1 page", "Read # pages"};
    case ToolGroup::sub_agents:
      return {"Ran 1 sub-agent", "Ran # sub-agents"};
    case ToolGroup::plan:
      return {"Updated the plan", "Updated the plan # times"};
    case ToolGroup::memory:
      return {"Updated memory", "Updated memory # times"};
    case ToolGroup::folders:
      return {"Listed 1 folder", "Listed # folders"};
    case ToolGroup::terminal_reads:
      return {"Checked the terminal", "Checked the terminal # times"};
    case ToolGroup::diagnostics:
      return {"Checked for problems", "Checked for problems # times"};
    case ToolGroup::other:
      return {"Used 1 tool", "Used # tools"};
  }
  // Reached only by a value outside the listed groups. Leaving out a default case lets compilers
  // warn when a new group has no phrase of its own, while this line still gives every path a
  // return value.
  return {"Used 1 tool", "Used # tools"};
}

// A view of the static table, not a copy; it stays good after the call because the table is never
// changed or freed before exit.
std::span<const ToolSpec> all_tools() {
  return catalogue();
}

// Compares whole names exactly, case included, in table order. Null means that no record has the
// name, and callers must test for it; run_tool_call then goes on to the MCP prefix.
const ToolSpec* find_tool(std::string_view name) {
  for (const ToolSpec& record : catalogue()) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

// A name without a record, which includes names of the "mcp__" form, counts as not read-only. An
// unknown tool is thus taken as one that may change something.
bool is_read_only(std::string_view name) {
  const ToolSpec* record = find_tool(name);
  return record && record->read_only;
}

// Builds the list anew on each call, in table order. The shell note is fetched once before the
// loop, so the tools that carry it get the same text.
std::vector<Json> tool_definitions() {
  const std::string note = tools::shell_note();
  std::vector<Json> list;
  list.reserve(catalogue().size());
  for (const ToolSpec& record : catalogue()) {
    // Works on a copy, so the note is added to this definition only. Appending to the shared
    // record would make the text grow with each call.
    std::string description(record.description);
    if (record.ends_with_shell_note) description += note;
    // The schema is made here by calling the record's properties function, and required is passed
    // along even when it is empty, as for read_terminal.
    list.push_back(tools::function_tool(std::string(record.name), description, record.properties(),
                                        record.required));
  }
  return list;
}

}  // namespace ai::agent
