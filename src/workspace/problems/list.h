// The Problems tab's data and rows: the language servers' diagnostics of the active
// project grouped by file and sorted, the rows that draw them with their source lines,
// the line cache behind those snippets, the redraw that follows new diagnostics, the
// text forms of a diagnostic used in prompts, and the header row and AI button that the
// other lists of the bottom panel share.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/element.h"
#include "gui/window.h"
#include "lsp/diagnostic.h"
#include "lsp/server.h"
#include "ui/icon.h"
#include "workspace/problems/group.h"
#include "workspace/problems/index.h"
#include "workspace/problems/list_layout.h"
#include "workspace/servers/lsp_host.h"

namespace workspace {
class Orvane;
}

namespace workspace::problems {

// The icon and colour a severity is drawn with.
struct SeverityLook {
  ui::icon::IconName icon;
  uint32_t color;
};
SeverityLook severity_look(lsp::DiagnosticSeverity severity);

// Rows drawn per file; the header's count covers them all.
inline constexpr size_t kMaxRowsPerFile = 200;
// Files larger than this give no source snippets.
inline constexpr uintmax_t kMaxSnippetFileBytes = 2 * 1024 * 1024;

// The first non-blank line of a message (trailing white space removed), then the later
// non-blank lines likewise: the title and detail lines of a row.
struct MessageLines {
  std::string title;
  std::vector<std::string> details;
};
MessageLines split_message(std::string_view message);

// Byte offset of a UTF-16 position in `line`; past the end gives the line's length.
size_t byte_offset(std::string_view line, uint32_t utf16);

// The parts of a source line around a diagnostic's range: leading white space dropped,
// the marked range, and the rest without trailing white space. Empty `marked` when the
// range marks nothing.
struct SnippetParts {
  std::string before;
  std::string marked;
  std::string after;
};
std::optional<SnippetParts> snippet_parts(std::string_view line, const lsp::Range& range);

// The line cache: the lines of `path`, read on first use (nothing for a file that is
// unreadable, larger than 2 MiB or not UTF-8), and the line at `line` of them.
using LineCache = std::map<std::filesystem::path, std::shared_ptr<const std::vector<std::string>>>;
std::optional<std::string> cached_line(LineCache& cache, const std::filesystem::path& path,
                                       size_t line);

// "main.c:12:5: error: message [code] (related)": one line of a fix request.
std::string fix_line(std::string_view display_path, const lsp::Diagnostic& d);
// "main.c:12: error: first line": one line of the review prompt.
std::string review_problem_line(std::string_view display_path, const lsp::Diagnostic& d);
// The inline request that fixes one diagnostic.
std::string diagnostic_fix_prompt(const lsp::Diagnostic& d);

// The handler of a language server's events: new diagnostics of a document drop its
// cached lines, mark it in the index and schedule one redraw within 100 ms.
void on_diagnostics_changed(Orvane& ws, gui::EntityId server_id, const lsp::LanguageServer& server,
                            const lsp::ServerEvent& event, gui::Context<Orvane>& cx);
// What the server registry calls for every server it starts: subscribes the root view.
servers::ServerRegistry::Observe diagnostics_observer(gui::WeakEntity<Orvane> ws);

// The clickable 1.5 rem header row of a file in the bottom panel's lists.
gui::Div header_row(gui::ElementId id);
// The small sparkles button that hands something to the AI.
gui::Div ai_button(gui::ElementId id, std::string_view label);
// An icon and a count in one colour.
gui::Div count_chip(ui::icon::IconName icon, uint32_t color, size_t count);

// One file's section of the Problems tab: its header and, unless folded, its rows.
gui::AnyElement render_problem_rows(const Orvane& ws, const ProblemGroup& group,
                                    gui::Context<Orvane>& cx);

// The height in rems of a file header, and in px at rem size `rem` of a diagnostic row
// whose lines do not wrap: its padding, title, detail lines, related entries and, when
// it has one, its snippet.
inline constexpr float kProblemHeaderRems = 1.5f;
float problem_row_height(const lsp::Diagnostic& d, bool snippet, float rem);

// What stands for the lines left out: an empty box `height` px high.
gui::AnyElement spacer(float height);

// The Problems tab's list contents for its last scroll: spacers standing for the lines
// out of view, and the sections of the files in view with only their rows near it.
std::vector<gui::AnyElement> render_problem_list(const Orvane& ws,
                                                 const std::vector<ProblemGroup>& groups, float rem,
                                                 gui::Context<Orvane>& cx);

// Hands the file's problems (or all of them without a file) to the assistant.
void fix_problems_with_assistant(Orvane& ws, const std::optional<std::filesystem::path>& file,
                                 gui::Window& window, gui::Context<Orvane>& cx);
// Gives the assistant a prompt in a new chat, or says that it is busy; the assistant
// panel shows either way.
void send_to_assistant(Orvane& ws, std::string prompt, gui::Window& window,
                       gui::Context<Orvane>& cx);

}  // namespace workspace::problems
