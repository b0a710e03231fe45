/*
 * Checks the table of tool records and what is derived from it: the definitions sent to the model,
 * the read-only set, the sub-agent's tools and the sentence that names them, and the captions and
 * runners. Most tests walk tool_definitions or all_tools and compare with names and texts written
 * out in full here. Adding, renaming or rewording a tool therefore means changing the expectations
 * too, and the order of the records counts as well.
 */
#include "ai/agent/tool_records.h"

#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "ai/agent/labels.h"
#include "ai/agent/tool_call.h"
#include "ai/tools/schema.h"
#include "gui/app.h"

using ai::Json;
using ai::agent::is_read_only;
using ai::agent::tool_definitions;

namespace {

// The reference returned points into `list`, so the caller must keep the list in a variable; a
// temporary would leave it dangling. An unknown name throws, which fails the test at once.
const Json& function_of(const std::vector<Json>& list, const std::string& name) {
  for (const Json& d : list)
    if (d["function"]["name"] == name) return d["function"];
  throw std::runtime_error("no tool " + name);
}

}  // namespace

TEST(ToolCatalogue, EveryToolIsDefinedOnceInTheOrderTheModelIsTold) {
  const std::vector<std::string> names = {
      "list_dir",      "read_file",      "search",    "find_files",  "edit_file",
      "write_file",    "delete_file",    "move_file", "run_command", "run_in_terminal",
      "read_terminal", "web_search",     "fetch_url", "todo_write",  "memory",
      "task",          "get_diagnostics"};
  std::vector<Json> list = tool_definitions();
  ASSERT_EQ(list.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(list[i]["function"]["name"], names[i]);
  // Shows that the expected list itself repeats no name; with the comparison by index above, that
  // proves each tool is defined once.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 17u);
}

// A second record of one name would be unreachable by name and told to the model twice.
TEST(ToolCatalogueDeathTest, TwoRecordsOfOneNameStopTheProgramNamingIt) {
  // The threadsafe style runs the test binary anew for the child instead of only forking, so
  // threads already started here can't upset it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<ai::agent::ToolSpec> tools(ai::agent::all_tools().begin(),
                                         ai::agent::all_tools().end());
  // The unchanged copy has to pass first, so that the death below can only come from the added
  // duplicate.
  ai::agent::expect_names_apart(tools);
  // Index 3 is find_files, the name the message must quote. Pushing a vector's own element is
  // allowed even when the vector has to grow.
  tools.push_back(tools[3]);
  EXPECT_DEATH(ai::agent::expect_names_apart(tools),
               "two tool records are named \u201cfind_files\u201d");
}

TEST(ToolCatalogue, KeysAreSentInDeclarationOrder) {
  std::vector<Json> list = tool_definitions();
  // Comparing the dumped text makes a change in key order fail just as a changed word does.
  EXPECT_EQ(list[0].dump(),
            R"({"type":"function","function":{"name":"list_dir","description":"List the files )"
            R"(and folders in a directory of the project. Use \".\" for the project root. Build )"
            R"(output and dependency folders are hidden.","parameters":{"type":"object",)"
            R"("properties":{"path":{"type":"string","description":"Directory, relative to the )"
            R"(project root."}},"required":["path"]}}})");
  EXPECT_EQ(function_of(list, "read_file")["parameters"].dump(),
            R"({"type":"object","properties":{"path":{"type":"string","description":"File, )"
            R"(relative to the project root."},"start_line":{"type":"integer","description":)"
            R"("First line to return (1-based)."},"end_line":{"type":"integer","description":)"
            R"("Last line to return, inclusive."}},"required":["path"]})");
  EXPECT_EQ(function_of(list, "todo_write")["parameters"]["properties"].dump(),
            R"({"todos":{"type":"array","items":{"type":"object","properties":{"content":)"
            R"({"type":"string","description":"The step, in a few words."},"status":{"type":)"
            R"("string","enum":["pending","in_progress","completed"]}},"required":["content",)"
            R"("status"]}}})");
  EXPECT_EQ(function_of(list, "memory")["parameters"]["properties"]["action"].dump(),
            R"({"type":"string","enum":["add","remove"]})");
  EXPECT_EQ(function_of(list, "memory")["parameters"]["properties"]["scope"].dump(),
            R"({"type":"string","enum":["user","project"]})");
  EXPECT_EQ(function_of(list, "memory")["parameters"]["required"].dump(),
            R"(["action","scope","text"])");
}

TEST(ToolCatalogue, RequiredAndTypeOnlySchemas) {
  std::vector<Json> list = tool_definitions();
  // A tool with nothing required still sends an empty array for "required".
  for (const char* name : {"read_terminal", "get_diagnostics"})
    EXPECT_EQ(function_of(list, name)["parameters"]["required"].dump(), "[]") << name;
  for (auto [tool, param] : {std::pair{"edit_file", "path"},
                             {"write_file", "path"},
                             {"delete_file", "path"},
                             {"run_command", "command"},
                             {"run_in_terminal", "command"},
                             {"fetch_url", "url"}})
    EXPECT_EQ(function_of(list, tool)["parameters"]["properties"][param].dump(),
              R"({"type":"string"})")
        << tool;
  // begin() is the first key in the order that is sent, so a description placed before the type
  // would fail here.
  for (const Json& d : list)
    for (const auto& [name, schema] : d["function"]["parameters"]["properties"].items())
      EXPECT_EQ(schema.begin().key(), "type") << name;
}

TEST(ToolCatalogue, CommandToolsEndWithTheShellNote) {
  const std::string note = ai::tools::shell_note();
  // The leading space lets the note follow a finished sentence directly, as the two checks below
  // join it.
  EXPECT_EQ(note, " Commands run in sh on Linux, not bash: write POSIX sh.");
  std::vector<Json> list = tool_definitions();
  EXPECT_EQ(function_of(list, "run_command")["description"],
            "Run a shell command in the project root and return its output. Depending on the "
            "user's settings they may have to approve it first. Use it to build, test or "
            "inspect; avoid anything destructive." +
                note);
  std::string terminal = function_of(list, "run_in_terminal")["description"];
  EXPECT_TRUE(terminal.ends_with("Approval works like run_command." + note));
}

TEST(ToolCatalogue, SubAgentToolsAreTheReadOnlyOnes) {
  std::vector<std::string> read_only;
  for (const Json& d : tool_definitions()) {
    std::string name = d["function"]["name"];
    // task and read_terminal count as read-only too, but are left out of the expected sub-agent
    // list. The vector keeps the catalogue's order, so the comparison covers order as well.
    if (is_read_only(name) && name != "task" && name != "read_terminal") read_only.push_back(name);
  }
  EXPECT_EQ(read_only, (std::vector<std::string>{"list_dir", "read_file", "search", "find_files",
                                                 "web_search", "fetch_url", "get_diagnostics"}));
}

// The sub-agent's calls run unasked and side by side: a record that gives it a tool
// that changes something would let it edit or run what the user never saw.
TEST(ToolCatalogue, TheSubAgentIsGivenOnlyToolsThatChangeNothing) {
  for (const ai::agent::ToolSpec& record : ai::agent::all_tools()) {
    if (record.for_sub_agent) EXPECT_TRUE(record.read_only) << record.name;
  }
}

TEST(ToolCatalogue, ReadOnlySetIsExactNames) {
  std::set<std::string> read_only;
  for (const Json& d : tool_definitions()) {
    const std::string name = d["function"]["name"];
    if (is_read_only(name)) read_only.insert(name);
  }
  EXPECT_EQ(read_only,
            (std::set<std::string>{"list_dir", "read_file", "search", "find_files", "read_terminal",
                                   "web_search", "fetch_url", "task", "get_diagnostics"}));
  // The last names are near misses: a capital, a trailing space, a prefixed MCP name and an empty
  // string. Only an exact match may count as read-only, so a name that isn't in the catalogue
  // doesn't pass as harmless.
  for (const char* name :
       {"edit_file", "write_file", "delete_file", "move_file", "run_command", "run_in_terminal",
        "todo_write", "memory", "Read_file", "read_file ", "mcp__files__read_file", ""})
    EXPECT_FALSE(is_read_only(name)) << name;
}

// A tool given to the sub-agent but missing from its prompt's list is one its model is
// never told it has.
TEST(ToolCatalogue, TheSubAgentsPromptNamesExactlyTheToolsItIsGiven) {
  const std::string sentence = ai::agent::sub_agent_tools_sentence();
  // A multiset, so a tool that the sentence names twice fails as well.
  std::multiset<std::string> named;
  std::string word;
  // Splits the sentence into runs of a-z and underscore: "search and" gives "search", which
  // find_tool knows, and "and", which it doesn't and which is dropped. The added space closes a
  // last word that has no punctuation after it.
  for (char c : sentence + ' ') {
    if ((c >= 'a' && c <= 'z') || c == '_') {
      word += c;
    } else {
      if (ai::agent::find_tool(word)) named.insert(word);
      word.clear();
    }
  }
  std::multiset<std::string> given;
  for (const ai::agent::ToolSpec& record : ai::agent::all_tools())
    if (record.for_sub_agent) given.emplace(record.name);
  EXPECT_EQ(named, given) << sentence;
  EXPECT_EQ(sentence,
            "You have read-only tools: find_files, list_dir, search and read_file for the "
            "project, web_search and fetch_url for the web, and get_diagnostics.");
}

namespace {

// What a call of the tool with no arguments answers, run to its end without a panel or a
// workspace.
std::string call_without_arguments(gui::App& app, std::string_view name) {
  // With a null panel and workspace, this suits calls that end on a missing argument or don't need
  // either.
  ai::agent::ToolContext context{&app, 1, nullptr, nullptr, "/p"};
  std::optional<std::string> result;
  gui::Task<> task = app.spawn([&](gui::App&) -> gui::Task<> {
    result = co_await ai::agent::run_tool_call(context, {"t1", std::string(name), "{}"});
  });
  app.run_until_parked();
  // A call still waiting gives a text that matches no expected error. The task is destroyed on
  // return, before the result and context that its coroutine refers to.
  return result.value_or("(still running)");
}

// Gives the bare-name caption, "read_file" as "read file", that a tool's own captions must differ
// from.
std::string spaced(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = c == '_' ? ' ' : c;
  return out;
}

}  // namespace

// A record that misses its runner, its captions or its group falls back quietly to
// "There is no tool named …", the tool's bare name or "Used 1 tool".
TEST(ToolCatalogue, EveryToolReachesItsRunnerAndHasItsOwnCaptionsAndGroup) {
  gui::App app;
  app.use_manual_clock();
  // With equal counts, the loop over the records covers as many tools as the model is told of.
  ASSERT_EQ(ai::agent::all_tools().size(), tool_definitions().size());
  for (const ai::agent::ToolSpec& record : ai::agent::all_tools()) {
    const std::string name(record.name);
    const std::string result = call_without_arguments(app, name);
    EXPECT_FALSE(result.starts_with("Error: There is no tool named")) << name;
    if (!record.required.empty()) {
      // The runner asks for an argument the schema requires.
      bool names_one = false;
      // One match is enough: memory requires action, scope and text, but its answer names just one
      // missing argument. Which one a runner asks for first isn't tested.
      for (const std::string& key : record.required)
        names_one |= result.starts_with("Error: Missing required argument \u201c" + key + "\u201d");
      EXPECT_TRUE(names_one) << name << ": " << result;
    }
    const Json none = Json::object();
    EXPECT_NE(ai::agent::tool_label(name, none), spaced(name)) << name;
    EXPECT_NE(ai::agent::tool_done_label(name, none), spaced(name)) << name;
    EXPECT_NE(record.group, ai::agent::ToolGroup::other) << name;
  }
  // The counter-check: a name close to a real one does get this wording, so the starts_with test
  // above looks for text that is really used.
  EXPECT_EQ(call_without_arguments(app, "read_files"),
            "Error: There is no tool named \u201cread_files\u201d.");
}
