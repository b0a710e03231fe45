/*
 * Builds the tool list offered to a chat-completions model, as JSON put together from small schema
 * helpers. typed makes a bare type, described and enumerated extend it, props gathers such schemas
 * under parameter names, and function_tool wraps them with a name, a description and the required
 * names. definitions calls function_tool once per tool and keeps no state between calls. Defaults,
 * limits and ranges stand in the description text alone, since no helper emits default, minimum or
 * maximum keywords.
 */
#include "ai/tools/catalogue.h"

#include <utility>

#include "platform/tool_lookup.h"
#include "text/utf8.h"

namespace ai::tools {
namespace {

// Sets "type" before the callers add their own keys, so it comes first on the wire, where
// insertion order is kept.
Json typed(const char* type) {
  Json schema = Json::object();
  schema["type"] = type;
  return schema;
}

// described("integer", "Defaults to 0.") gives {"type":"integer","description":"Defaults to 0."}.
Json described(const char* type, const char* description) {
  Json schema = typed(type);
  schema["description"] = description;
  return schema;
}

// Limits a string to a closed set of words: {"add", "remove"} gives
// {"type":"string","enum":["add","remove"]}, in the order passed.
Json enumerated(std::initializer_list<const char*> values) {
  Json schema = typed("string");
  schema["enum"] = Json::array();
  for (const char* v : values) schema["enum"].push_back(v);
  return schema;
}

// Properties in the order given.
Json props(std::initializer_list<std::pair<const char*, Json>> entries) {
  // Assignment by name means that a name given twice would keep its first place but take the later
  // schema.
  Json object = Json::object();
  for (const auto& [name, schema] : entries) object[name] = schema;
  return object;
}

Json todo_items() {
  Json item = typed("object");
  item["properties"] = props({{"content", described("string", "The step, in a few words.")},
                              {"status", enumerated({"pending", "in_progress", "completed"})}});
  // Both members are listed, so a step without a status does not fit the schema.
  item["required"] = Json::array({"content", "status"});
  return item;
}

}  // namespace

// The stem drops the folder and the extension, so /usr/bin/dash gives "dash". The lossy conversion
// matters because a Linux path need not be UTF-8, while nlohmann's dump throws by default on a
// string that is not.
std::string shell_note() {
  // The stem of the shell's program names it ("sh" for /bin/sh).
  std::string stem = ::text::to_utf8_lossy(platform::command_shell().program.stem().string());
  // A program path without a file name has an empty stem, which would leave a hole in the
  // sentence.
  if (stem.empty()) stem = "sh";
  return " Commands run in " + stem + " on Linux, not bash: write POSIX sh.";
}

// Takes the required names apart from the properties and does not compare the two: a name misspelt
// in one of them would go out as a required parameter without a schema.
Json function_tool(const std::string& name, const std::string& description, const Json& properties,
                   const std::vector<std::string>& required) {
  Json parameters = Json::object();
  parameters["type"] = "object";
  parameters["properties"] = properties;
  // Starts as an array because read_terminal and get_diagnostics pass no required names: they get
  // [] here, where a key left unset by the loop would be missing.
  parameters["required"] = Json::array();
  for (const std::string& r : required) parameters["required"].push_back(r);
  Json function = Json::object();
  function["name"] = name;
  function["description"] = description;
  // Moved to spare a deep copy of the schema; parameters is not read after this.
  function["parameters"] = std::move(parameters);
  Json tool = Json::object();
  tool["type"] = "function";
  tool["function"] = std::move(function);
  return tool;
}

std::vector<Json> definitions() {
  // Looked up once per list, so both shell tools name the same shell.
  const std::string note = shell_note();
  std::vector<Json> list;
  // A capacity hint that matches the 17 entries below; a further tool would still be added, at the
  // cost of a reallocation.
  list.reserve(17);
  // path is required even for the project root, so the model has to write "." and cannot leave it
  // out.
  list.push_back(function_tool(
      "list_dir",
      "List the files and folders in a directory of the project. Use \".\" for the project "
      "root. Build output and dependency folders are hidden.",
      props({{"path", described("string", "Directory, relative to the project root.")}}),
      {"path"}));
  list.push_back(function_tool(
      "read_file",
      "Read a text file. Returns numbered lines. Includes unsaved changes from the editor. "
      "Use start_line/end_line for large files.",
      props({{"path", described("string", "File, relative to the project root.")},
             {"start_line", described("integer", "First line to return (1-based).")},
             {"end_line", described("integer", "Last line to return, inclusive.")}}),
      {"path"}));
  // Only pattern is required; path and glob each narrow the search. The pattern is a regular
  // expression while glob is a file pattern, so "*.rs" belongs in the second.
  list.push_back(function_tool(
      "search",
      "Search the project's text files for a regular expression. Returns matching lines as "
      "path:line: text.",
      props({{"pattern", described("string", "A regular expression (RE2 syntax).")},
             {"path", described("string", "Optional folder or file to limit the search to.")},
             {"glob", described("string",
                                "Optional file pattern to limit the search to, like \"*.rs\" "
                                "or \"src/**/*.{ts,tsx}\".")},
             {"case_sensitive", described("boolean", "Defaults to false.")}}),
      {"pattern"}));
  // Here pattern is a glob, unlike the regular expression of the same name in search, which is why
  // its description spells out the syntax.
  list.push_back(function_tool(
      "find_files",
      "Find files by name or path pattern, anywhere in the project. Returns matching paths, "
      "relative to the project root. A pattern without a slash matches file names "
      "(\"*.toml\", \"*config*\"); one with a slash matches the whole path (\"src/**/*.rs\").",
      props({{"pattern", described("string",
                                   "A glob: * matches within a name, ** across folders, ? one "
                                   "character, {a,b} either.")},
             {"path", described("string", "Optional folder to look in.")}}),
      {"pattern"}));
  // The rules told to the model here are those apply_edit enforces: it refuses text that is not
  // found, and several matches without replace_all. Change the two together.
  list.push_back(function_tool(
      "edit_file",
      "Replace text in an existing file. old_string must match the file exactly (including "
      "whitespace) and be unique unless replace_all is true. Read the file first.",
      props(
          {{"path", typed("string")},
           {"old_string", described("string", "The exact text to replace.")},
           {"new_string", described("string", "The replacement text.")},
           {"replace_all", described("boolean", "Replace every occurrence. Defaults to false.")}}),
      {"path", "old_string", "new_string"}));
  // content is required, so an empty file takes an explicit "". apply_edit's refusal of an empty
  // old_string sends the model here by name, so a rename has to reach that message too.
  list.push_back(function_tool(
      "write_file",
      "Create a file, or completely replace an existing one. Prefer edit_file for changes to "
      "existing files.",
      props(
          {{"path", typed("string")}, {"content", described("string", "The full file contents.")}}),
      {"path", "content"}));
  list.push_back(function_tool(
      "delete_file", "Move a file in the project to the Trash. The user can undo it from the chat.",
      props({{"path", typed("string")}}), {"path"}));
  list.push_back(function_tool(
      "move_file",
      "Move or rename a file or folder in the project. Open editors follow it. Fails if "
      "something is already at the destination.",
      props({{"from", described("string", "The current path.")},
             {"to", described("string", "The new path; missing folders are created.")}}),
      {"from", "to"}));
  // note begins with a space, so it can follow the closing full stop directly. The 120 and 600
  // seconds are prose to the model; the schema itself admits a larger number.
  list.push_back(function_tool(
      "run_command",
      "Run a shell command in the project root and return its output. Depending on the "
      "user's settings they may have to approve it first. Use it to build, test or inspect; "
      "avoid anything destructive." +
          note,
      props({{"command", typed("string")},
             {"timeout_seconds", described("integer", "Defaults to 120, at most 600.")}}),
      {"command"}));
  // The text sets this tool against run_command by name and borrows its approval rule, so a change
  // to either tool's behaviour or name touches both descriptions.
  list.push_back(function_tool(
      "run_in_terminal",
      "Type a command into the user's terminal panel, which they can see, and run it there. "
      "Returns its output once the prompt comes back, or after wait_seconds if it's still "
      "going; it keeps running either way. Use it for dev servers, watchers and other "
      "long-running processes, or when the user asks for something to run in their "
      "terminal. Use run_command for ordinary builds, tests and checks. Approval works like "
      "run_command." +
          note,
      props({{"command", typed("string")},
             {"wait_seconds", described("integer",
                                        "How long to wait for it to finish. Defaults to 30, at "
                                        "most 600.")},
             {"interrupt", described("boolean",
                                     "Press Ctrl+C first, to stop what's running there. "
                                     "Defaults to false.")}}),
      {"command"}));
  // The empty list makes lines optional, so a call with no arguments fits the schema.
  list.push_back(function_tool(
      "read_terminal",
      "Read the latest output in the user's terminal panel, scrollback included. Use it when "
      "the user refers to something in their terminal, or to check on a command started "
      "with run_in_terminal.",
      props({{"lines",
              described("integer", "How many lines from the end. Defaults to 80, at most 1000.")}}),
      {}));
  list.push_back(function_tool(
      "web_search",
      "Search the web. Returns the top results with titles, URLs and excerpts. Use it for "
      "anything you aren't sure of or that may have changed since your training: library "
      "APIs and versions, error messages, documentation, recent news. Each search costs the "
      "user a little, so make queries specific.",
      props({{"query",
              described("string", "What to search for, as you'd type it into a search engine.")},
             {"max_results", described("integer", "Defaults to 6, at most 10.")}}),
      {"query"}));
  // offset makes long pages resumable: if one part ends at character 5000, the next call passes
  // 5000 with the same url.
  list.push_back(function_tool(
      "fetch_url",
      "Fetch a web page or file over http(s) and return it as readable text; HTML is "
      "converted to Markdown with links kept. Use it to read documentation, a search result, "
      "a README or an API reference in full. Long pages come in parts: pass the offset the "
      "previous part ends with to read on.",
      props({{"url", typed("string")},
             {"offset", described("integer",
                                  "Character to start from, for reading on in a long page. "
                                  "Defaults to 0.")}}),
      {"url"}));
  // Built apart from the call because an array also needs "items", which neither typed nor
  // described sets.
  Json todos = typed("array");
  todos["items"] = todo_items();
  // Each call carries the whole list, so a step left out is dropped. Having exactly one
  // in_progress is asked for in words; the schema would accept two.
  list.push_back(function_tool(
      "todo_write",
      "Keep a short plan for the task, shown to the user as a checklist. Use it for work "
      "with three or more steps: write the steps first, keep exactly one in_progress while "
      "you work on it, and mark each completed as soon as it's done. Each call replaces the "
      "whole list. Skip it for quick, simple requests.",
      props({{"todos", todos}}), {"todos"}));
  // All three parameters are required for both actions, so a remove also carries text, there used
  // to pick out the note and not to store it.
  list.push_back(function_tool(
      "memory",
      "Save or remove a note in your long-term memory, which is shown to you at the start of "
      "every future chat. Scope “user” is for the user themself, in every project: their "
      "preferences, how they like you to work, corrections they gave you. Scope “project” "
      "is for facts about this project that aren't obvious from its files: how to build and "
      "test it, conventions, gotchas, decisions. Don't save what the code or git history "
      "already says, or details of the task at hand. Keep each note to one line; remove "
      "notes that turn out wrong.",
      props({{"action", enumerated({"add", "remove"})},
             {"scope", enumerated({"user", "project"})},
             {"text", described("string",
                                "For add, the note. For remove, enough of the note's text to "
                                "pick it out.")}}),
      {"action", "scope", "text"}));
  // description is the short label and prompt the full job; both are required, since the sub-agent
  // is said not to see the conversation.
  list.push_back(function_tool(
      "task",
      "Hand a self-contained research job to a sub-agent. It works on its own with "
      "read-only tools (reading, searching and finding files, listing folders, the web, "
      "diagnostics) and returns a report. It can't edit files or run commands, and it "
      "doesn't see this conversation, so give it everything it needs. Use it for broad "
      "questions that would otherwise fill this conversation with output, like finding "
      "every place something is handled or researching an API. Several can run at once.",
      props({{"description", described("string", "What it's doing, in three to five words.")},
             {"prompt",
              described("string", "The full instructions, including what to report back.")}}),
      {"description", "prompt"}));
  // Leaving path out is how the model asks for the whole project, hence the empty required list.
  list.push_back(function_tool(
      "get_diagnostics",
      "List the errors and warnings the language servers report, with their full messages "
      "and notes: across the whole project, or for one file when a path is given. The same "
      "list the user sees in the Problems panel. Check it after editing code, and when the "
      "user mentions errors.",
      props({{"path", described("string", "Optional file, relative to the project root.")}}), {}));
  return list;
}

}  // namespace ai::tools
