// Every built-in tool of the agent in one record: what the model is told of it, whether
// it changes anything, the function that runs it, its captions, and how the assistant
// panel draws it and counts it in a folded run. The catalogue sent to the model, the
// dispatch of a call, the labels, the icons, the summaries and the sub-agent's prompt all
// read these records.
// A new tool is one record in tool_records.cpp and its runner, declared in tool_runners.h;
// a new glyph or group also takes its case in the switch over them (group_phrases here,
// the assistant panel's icon map), which the compiler warns of when missing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/json.h"
#include "gui/executor.h"

namespace ai::agent {

struct ToolContext;

// The glyph of a tool's card; the assistant panel maps each to its icon, `generic` to
// the one every unknown tool shows.
enum class ToolIcon : uint8_t {
  generic,
  folder,
  file_text,
  search,
  pencil,
  trash,
  terminal,
  globe,
  notes,
  bookmark,
  bot,
  alert_triangle,
};

// What a tool's calls count as in a folded run of activity. A run names its groups in
// this order; `other` ("Used 2 tools") comes last and takes every tool without a group.
enum class ToolGroup : uint8_t {
  commands,
  file_reads,
  file_edits,
  moves,
  deletes,
  searches,
  web_searches,
  pages,
  sub_agents,
  plan,
  memory,
  folders,
  terminal_reads,
  diagnostics,
  other,
};

// A group's count as one call and as several, # standing for the number.
struct CountPhrases {
  std::string_view one;
  std::string_view many;
};
CountPhrases group_phrases(ToolGroup group);

// Which list of the sub-agent's prompt names a tool given to it: the tools for the
// project, those for the web, or the rest, named last.
enum class ToolReach : uint8_t { project, web, other };

// A call's caption while it runs and once it is done, and what its card asks before it
// runs ("Run …"), whose first word names the button that lets it.
struct ToolLabels {
  std::string present;
  std::string past;
  std::string asking;
};

// Runs one call, given its id and its parsed arguments, to its result text; failures
// begin "Error: ".
using ToolRunner = gui::Task<std::string> (*)(ToolContext context, std::string call_id,
                                              Json arguments);

// One built-in tool.
struct ToolSpec {
  std::string_view name;
  // What the model reads of the tool; `ends_with_shell_note` adds which shell runs it.
  std::string_view description;
  bool ends_with_shell_note = false;
  // The parameters' schemas in the order the model sees them, and those it must give.
  Json (*properties)() = nullptr;
  std::vector<std::string> required = {};
  // Changes nothing, so its calls may run together with other such calls.
  bool read_only = false;
  // The research sub-agent is given it too: a read-only tool that needs neither the
  // user's terminal nor a sub-agent of its own.
  bool for_sub_agent = false;
  // For such a tool, the list of the sub-agent's prompt that names it and its place in
  // that list, lowest first; equal places keep the catalogue's order.
  ToolReach reach = ToolReach::other;
  uint8_t prompt_place = 0;
  ToolRunner run = nullptr;
  // The captions, from the call's arguments (an object, perhaps without members).
  ToolLabels (*labels)(const Json& arguments) = nullptr;
  ToolIcon icon = ToolIcon::generic;
  ToolGroup group = ToolGroup::other;
};

// Every built-in tool, in the order the model is told of them.
std::span<const ToolSpec> all_tools();
// Stops the program, naming the name, when two of `tools` share one: find_tool would
// reach only the first, and the model would be told of both. The catalogue is checked
// so on its first use.
void expect_names_apart(std::span<const ToolSpec> tools);
// The built-in tool of exactly that name; none for any other (MCP tools included).
const ToolSpec* find_tool(std::string_view name);
// True exactly for the built-in tools that change nothing.
bool is_read_only(std::string_view name);
// The tools as chat-completions function definitions, built afresh on every call.
std::vector<Json> tool_definitions();

}  // namespace ai::agent
