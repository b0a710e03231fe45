// The window's side of closing: the questions about unsaved editors and unwritten state
// files, and what a signal or a fatal error keeps of the unsaved texts (defined in
// orvane_closing.cpp).
#pragma once

#include "gui/forward.h"

namespace workspace {

class Orvane;

// The window's close (title bar, window manager, secondary-q): true when it may close
// now. With modified editors it asks "Save All", "Don't Save" or "Cancel" first, and
// then, with state files that could not be written, "Quit anyway" or "Cancel"; it
// closes the window itself once the answers allow it.
bool should_close(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// A signal ends the program: every modified editor's text goes to the recovery folder.
void keep_unsaved_for_recovery(const Orvane& ws, const gui::App& app);
// Sets the modified editors' texts as those a fatal error keeps; `queue_fatal_keep`
// does it once soon, however many editors changed meanwhile (at once after a pause,
// at most every 200 ms while typing).
void set_fatal_keep(const Orvane& ws, const gui::App& app);
void queue_fatal_keep(Orvane& ws, gui::Context<Orvane>& cx);
// What the last signal kept, said once at the start.
void report_kept_unsaved(const Orvane& ws, gui::Context<Orvane>& cx);
// The quit question was answered; "Don't Save" lets the next close go through.
void close_question_answered(Orvane& ws, bool drop_changes);
// The question about unwritten state was answered; "Quit anyway" lets the next close go
// through.
void unwritten_question_answered(Orvane& ws, bool quit);

}  // namespace workspace
