// Handing problems to the AI: one file's or all of the project's problems as a request
// in a new assistant chat, and one diagnostic at its place in the file.
#include "workspace/problems/fix.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "text/utf8.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/root.h"
#include "workspace/assistant/state.h"
#include "workspace/facts.h"
#include "workspace/opening.h"
#include "workspace/problems/list.h"

namespace workspace::problems {

namespace fs = std::filesystem;
using Cx = gui::Context<Orvane>;

namespace {

// Counts problems over the whole request, not for each file.
constexpr size_t kMaxFixLines = 40;

}  // namespace

// Asks in a new chat and makes sure the assistant is open whether or not the request was accepted,
// so the user sees either the new chat or the reply that is in the way.
void send_to_assistant(Orvane& ws, std::string prompt, gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  // Comes before the question, so that the new chat starts after the project is synced.
  assistant::sync_assistant_project(ws, app);
  bool accepted = false;
  assistant::state(ws).panel.update(app, [&](assistant::AssistantPanel& panel, auto& pcx) {
    accepted = panel.ask_in_new_chat(std::move(prompt), pcx);
  });
  // The call is a toggle, so without the check it would close an assistant that is already open.
  if (!assistant_open(ws)) assistant::toggle_assistant(ws, cx);
  if (!accepted) {
    // The answer changes nothing: the dialog only explains.
    (void)window.prompt(
        gui::PromptRequest{gui::PromptLevel::Info,
                           "The assistant is still busy",
                           "Wait for its current reply to finish, or stop it, then try again.",
                           {"OK"}});
  }
  cx.notify();
}

void fix_problems_with_assistant(Orvane& ws, const std::optional<fs::path>& file,
                                 gui::Window& window, Cx& cx) {
  // This refers to the groups kept between frames; the lines are copied out as strings before
  // anything else is done with `ws`.
  const std::vector<ProblemGroup>& groups = problem_groups(ws, cx.app());
  std::vector<std::string> lines;
  std::string scope;
  for (const ProblemGroup& g : groups) {
    if (file && !editor::same_file_path(g.path, *file)) continue;
    // For `src/a.cpp` the prompt reads "reports in src/a.cpp."; without a file the scope stays
    // empty and it reads "reports."
    if (file) scope = " in " + g.display_path;
    for (const lsp::Diagnostic& d : g.diagnostics) {
      // Leaves only the inner loop; later groups are still visited but add nothing. With 30
      // problems in the first file and 25 in the second, the request holds 30 and 10. Files with
      // errors come first in the groups, so the cap cuts files without errors before them.
      if (lines.size() == kMaxFixLines) break;
      lines.push_back(fix_line(g.display_path, d));
    }
  }
  // With nothing to fix, no chat is started.
  if (lines.empty()) return;
  std::string prompt = "Fix these problems the language server reports" + scope +
                       ". Read the code around each one, make the smallest changes that resolve "
                       "them and keep behavior the same otherwise. If one is intentional or "
                       "needs a decision from me, leave it and tell me why.\n\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) prompt += "\n";
    prompt += lines[i];
  }
  send_to_assistant(ws, std::move(prompt), window, cx);
}

// The editor fixes the problem itself with an inline AI edit; the assistant is not asked.
void fix_diagnostic_in_editor(Orvane& ws, const fs::path& path, const lsp::Diagnostic& d,
                              gui::Window& window, Cx& cx) {
  const std::string prompt = diagnostic_fix_prompt(d);
  auto tab = open_path(ws, path, window, cx);
  if (!tab) return;
  tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
    // The range is handed over zero-based, as the diagnostic holds it, while the prompt names the
    // line counted from one.
    editor::fix_problem_with_ai(e, d.range.start.line, d.range.start.character.value,
                                d.range.end.line, d.range.end.character.value, prompt, window, ecx);
  });
}

}  // namespace workspace::problems
