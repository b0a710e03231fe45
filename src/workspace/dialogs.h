// The workspace's questions: the folder picker, saving a modified tab before it closes,
// removing a project from the sidebar, and saving modified editors and dropping unwritten
// state before the window closes. Each shows its dialog and waits for the answer in a small UI
// task, so nothing blocks; an answer acts on what the question was asked about (the tab, the
// project's root), whatever became active meanwhile.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "gui/forward.h"
#include "gui/platform.h"
#include "workspace/project.h"

namespace workspace {

class Orvane;

// One folder, "Open"; a chosen folder becomes a project.
void pick_folder(gui::Window& window, gui::Context<Orvane>& cx);

// "Save changes to “{title}”?" with "Save", "Don't Save", "Cancel".
void ask_to_save_tab(const Tab& tab, const std::string& title, gui::Window& window,
                     gui::Context<Orvane>& cx);

// The quit question's texts for these modified editors.
gui::PromptRequest quit_question(const std::vector<std::string>& titles);

// The removal question's texts.
gui::PromptRequest remove_question(const std::string& name, size_t unsaved, bool terminals_run);
// Shows the removal question; "Remove" removes the project at `root`, if it is still there.
void ask_before_removing(const gui::PromptRequest& request, const std::filesystem::path& root,
                         gui::Window& window, gui::Context<Orvane>& cx);
// Shows the quit question about these tabs; the answer saves, drops or keeps the changes and
// closes the window unless it was "Cancel".
void ask_before_quit(const std::vector<std::string>& titles, gui::Window& window,
                     gui::Context<Orvane>& cx);

// The question before quitting with state that could not be written, naming each by its
// sentence: "Quit anyway" or "Cancel", which it defaults to.
gui::PromptRequest unwritten_question(const std::vector<std::string>& sentences);
// Shows it; "Quit anyway" closes the window.
void ask_before_dropping(const std::vector<std::string>& sentences, gui::Window& window,
                         gui::Context<Orvane>& cx);

}  // namespace workspace
