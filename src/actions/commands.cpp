/*
 * Builds the table of command records and answers lookups in it. all_commands() writes the records
 * out, commands() builds that list on first use and hands out the same vector from then on, and
 * command_of() and default_bindings() search it by action type or by the feature that binds a key.
 * Position in the list carries meaning: it sets the palette's order and the order in which a
 * feature's bindings come out. The table is constant once built, so references into it stay valid
 * until static objects are destroyed at exit.
 */
#include "actions/commands.h"

#include <algorithm>

#include "actions/actions.h"
#include "gui/check.h"

namespace actions {

namespace {

using enum Feature;

// Makes one record around a new instance of A, which must be default-constructible since no
// arguments reach it. Callers have to spell A out, because it cannot be deduced from the feature
// and the details. The instance acts as a prototype: register_all() clones it on request and
// default_bindings() passes it to each binding it creates.
template <class A>
Command command(Feature handled_by, CommandDetails details) {
  // Filled by position, so this has to follow the member order of Command: action, handled_by,
  // details. Moving details spares a second copy of its vector of keys.
  return Command{std::make_shared<const A>(), handled_by, std::move(details)};
}

// An action with no label and no keys of its own here.
template <class A>
Command action(Feature handled_by) {
  // Label and keys keep their empty defaults, so listed() is false, menu_label() is empty and
  // default_bindings() gets no row from the record; keys for such an action have to come in
  // through that function's own argument. The record is still needed: without it register_all()
  // would not register the action and command_of() would fail its check.
  return command<A>(handled_by, {.in_palette = false});
}

// Feature names stand bare through the using enum above, and the orvane types through the
// directive below; the other types start with :: so that lookup begins at the global scope and not
// inside actions. Designated initializers must keep the declaration order of CommandDetails, which
// is label, menu_label, in_palette, needs_editor, keys: a record with keys before needs_editor
// does not compile.
std::vector<Command> all_commands() {
  using namespace ::orvane;
  // A key row is keystrokes, context, binding feature; the last two may be left out. SwitchBranch
  // is run by Palette, but its secondary-alt-b row names GitPanel, with {} holding the place of
  // the empty context, so the git panel's table binds it. One keystroke in two contexts takes two
  // rows, as secondary-f does for OpenFind in Editor and FindBar. Insert a new listed command
  // where the palette should show it, and mind that this also places its keys among those of the
  // same feature.
  return {
      // The command palette's rows, in its order.
      command<::palette::OpenFiles>(Palette, {.label = "Go to File", .keys = {{"secondary-p"}}}),
      command<::palette::GoToLine>(Palette, {.label = "Go to Line", .keys = {{"ctrl-g"}}}),
      command<::editor_find::OpenFind>(
          Editor, {.label = "Find in File",
                   .needs_editor = true,
                   .keys = {{"secondary-f", "Editor"}, {"secondary-f", "FindBar"}}}),
      command<::editor_find::OpenReplace>(Editor,
                                          {.label = "Replace in File",
                                           .needs_editor = true,
                                           .keys = {{"ctrl-h", "Editor"}, {"ctrl-h", "FindBar"}}}),
      command<FocusSearch>(Workspace,
                           {.label = "Search in Project", .keys = {{"secondary-shift-f"}}}),
      command<::editor_navigate::GoToDefinition>(
          Editor, {.label = "Go to Definition", .needs_editor = true, .keys = {{"f12", "Editor"}}}),
      command<::editor_navigate::FindReferences>(Editor, {.label = "Find All References",
                                                          .needs_editor = true,
                                                          .keys = {{"shift-f12", "Editor"}}}),
      command<::editor_navigate::RenameSymbol>(
          Editor, {.label = "Rename Symbol", .needs_editor = true, .keys = {{"f2", "Editor"}}}),
      command<::editor_format::FormatDocument>(
          Editor, {.label = "Format Document",
                   .needs_editor = true,
                   .keys = {{"shift-alt-f", "Editor"}, {"secondary-shift-i", "Editor"}}}),
      command<::editor_inline::InlineAi>(
          Editor,
          {.label = "Edit with AI", .needs_editor = true, .keys = {{"secondary-k", "Editor"}}}),
      command<::editor::ToggleComment>(Editor, {.label = "Toggle Line Comment",
                                                .needs_editor = true,
                                                .keys = {{"secondary-/", "Editor"}}}),
      command<::editor::DuplicateLineDown>(Editor, {.label = "Duplicate Line Down",
                                                    .needs_editor = true,
                                                    .keys = {{"alt-shift-down", "Editor"}}}),
      command<::editor::DeleteLine>(Editor, {.label = "Delete Line",
                                             .needs_editor = true,
                                             .keys = {{"secondary-shift-k", "Editor"}}}),
      command<::editor::MoveLineUp>(
          Editor, {.label = "Move Line Up", .needs_editor = true, .keys = {{"alt-up", "Editor"}}}),
      command<::editor::MoveLineDown>(
          Editor,
          {.label = "Move Line Down", .needs_editor = true, .keys = {{"alt-down", "Editor"}}}),
      command<::editor::SelectNextOccurrence>(Editor, {.label = "Select Next Occurrence",
                                                       .needs_editor = true,
                                                       .keys = {{"secondary-d", "Editor"}}}),
      command<::editor::JumpToBracket>(Editor, {.label = "Jump to Matching Bracket",
                                                .needs_editor = true,
                                                .keys = {{"secondary-shift-\\", "Editor"}}}),
      command<::editor::Save>(
          Editor, {.label = "Save", .needs_editor = true, .keys = {{"secondary-s", "Editor"}}}),
      command<NewFile>(Workspace, {.label = "New File", .keys = {{"secondary-n"}}}),
      command<OpenFolder>(Workspace, {.label = "Open Folder\u2026", .keys = {{"secondary-o"}}}),
      command<CloseTab>(Workspace, {.label = "Close Tab", .keys = {{"secondary-w"}}}),
      command<NextTab>(Workspace,
                       {.label = "Next Tab", .keys = {{"ctrl-tab"}, {"secondary-shift-]"}}}),
      command<PreviousTab>(Workspace, {.label = "Previous Tab",
                                       .keys = {{"ctrl-shift-tab"}, {"secondary-shift-["}}}),
      command<SplitRight>(Workspace, {.label = "Split Editor Right", .keys = {{"secondary-\\"}}}),
      // In an editor too, where the editor's own binding of the key (Jump to Matching
      // Bracket) was registered before: the key does what the palette shows.
      command<SplitDown>(
          Workspace,
          {.label = "Split Editor Down",
           .keys = {{"secondary-shift-\\"}, {"secondary-|"}, {"secondary-|", "Editor"}}}),
      command<JoinPanes>(Workspace, {.label = "Join Editor Panes"}),
      command<ToggleWorkspace>(Workspace,
                               {.label = "Toggle Workspace Panel", .keys = {{"secondary-b"}}}),
      command<ToggleAssistant>(Workspace, {.label = "Toggle Assistant", .keys = {{"secondary-l"}}}),
      // The terminal's own key hides it; the terminal's table binds that one.
      command<ToggleTerminal>(Workspace,
                              {.label = "Toggle Terminal",
                               .keys = {{"ctrl-shift-w", "Terminal", Terminal}, {"secondary-j"}}}),
      command<NewTerminal>(Workspace, {.label = "New Terminal", .keys = {{"secondary-shift-j"}}}),
      command<ToggleProblems>(Workspace,
                              {.label = "Toggle Problems", .keys = {{"secondary-shift-m"}}}),
      command<ResetLayout>(Workspace, {.label = "Reset Panel Layout"}),
      // The git chords are the git panel's, whichever view runs them.
      command<::git::SwitchBranch>(
          Palette, {.label = "Git: Switch Branch", .keys = {{"secondary-alt-b", {}, GitPanel}}}),
      command<::git::NewBranch>(Palette, {.label = "Git: New Branch"}),
      command<::git::ShowHistory>(
          Workspace, {.label = "Git: Show History", .keys = {{"secondary-alt-h", {}, GitPanel}}}),
      command<::git::Fetch>(GitPanel, {.label = "Git: Fetch"}),
      command<::git::Pull>(GitPanel, {.label = "Git: Pull"}),
      command<::git::Push>(GitPanel, {.label = "Git: Push"}),
      command<::git::StashChanges>(GitPanel, {.label = "Git: Stash Changes"}),
      command<::git::WriteCommitMessage>(GitPanel, {.label = "Git: Write Commit Message with AI"}),
      command<::git::OpenOnGitHub>(GitPanel, {.label = "GitHub: Open Repository"}),
      command<::git::CreatePullRequest>(GitPanel, {.label = "GitHub: Create Pull Request"}),
      command<::git::PublishToGitHub>(GitPanel, {.label = "GitHub: Publish Repository"}),
      command<::launcher::ToggleLauncher>(
          Palette, {.label = "Open Launcher", .keys = {{"secondary-e", {}, Launcher}}}),
      command<ToggleSettings>(
          Workspace,
          {.label = "Settings", .menu_label = "Settings\u2026", .keys = {{"secondary-,"}}}),
      // The keys the settings modal names, pressed without Shift: no other context binds
      // them and the terminal sends no byte for them. Before the shifted ones, which the
      // menus show.
      command<ZoomIn>(Workspace, {.label = "Zoom In",
                                  .keys = {{"secondary-="},
                                           {"secondary-shift-+"},
                                           {"secondary-shift-="},
                                           {"secondary-+"}}}),
      command<ZoomOut>(Workspace, {.label = "Zoom Out",
                                   .keys = {{"secondary--"},
                                            {"secondary-shift--"},
                                            {"secondary-shift-_"},
                                            {"secondary-_"}}}),
      command<ResetZoom>(Workspace, {.label = "Reset Zoom", .keys = {{"secondary-0"}}}),
      command<ToggleFullScreen>(Workspace, {.label = "Toggle Full Screen", .keys = {{"f11"}}}),

      // Commands the palette does not list.
      command<::app::Quit>(
          App, {.label = "Quit orvane", .in_palette = false, .keys = {{"secondary-q"}}}),
      command<::palette::OpenCommands>(Palette,
                                       {.in_palette = false, .keys = {{"secondary-shift-p"}}}),
      // Without a panel drag the key goes on to the next listener.
      command<CancelSidebarDrag>(Workspace, {.in_palette = false, .keys = {{"escape"}}}),

      // The widgets' own actions, whose keys their tables hold.
      // orvane
      action<::orvane::CloseSettings>(Workspace),
      // editor
      action<::editor::Backspace>(Editor),
      action<::editor::Copy>(Editor),
      action<::editor::Cut>(Editor),
      action<::editor::Delete>(Editor),
      action<::editor::DeleteToLineStart>(Editor),
      action<::editor::DeleteWordLeft>(Editor),
      action<::editor::DeleteWordRight>(Editor),
      action<::editor::DuplicateLineUp>(Editor),
      action<::editor::Indent>(Editor),
      action<::editor::MoveDocEnd>(Editor),
      action<::editor::MoveDocStart>(Editor),
      action<::editor::MoveDown>(Editor),
      action<::editor::MoveLeft>(Editor),
      action<::editor::MoveLineEnd>(Editor),
      action<::editor::MoveLineStart>(Editor),
      action<::editor::MoveRight>(Editor),
      action<::editor::MoveUp>(Editor),
      action<::editor::MoveWordLeft>(Editor),
      action<::editor::MoveWordRight>(Editor),
      action<::editor::NewLineAbove>(Editor),
      action<::editor::NewLineBelow>(Editor),
      action<::editor::Newline>(Editor),
      action<::editor::Outdent>(Editor),
      action<::editor::PageDown>(Editor),
      action<::editor::PageUp>(Editor),
      action<::editor::Paste>(Editor),
      action<::editor::Redo>(Editor),
      action<::editor::SelectAll>(Editor),
      action<::editor::SelectDocEnd>(Editor),
      action<::editor::SelectDocStart>(Editor),
      action<::editor::SelectDown>(Editor),
      action<::editor::SelectLeft>(Editor),
      action<::editor::SelectLineEnd>(Editor),
      action<::editor::SelectLineStart>(Editor),
      action<::editor::SelectPageDown>(Editor),
      action<::editor::SelectPageUp>(Editor),
      action<::editor::SelectRight>(Editor),
      action<::editor::SelectUp>(Editor),
      action<::editor::SelectWordLeft>(Editor),
      action<::editor::SelectWordRight>(Editor),
      action<::editor::ShowCharacterPalette>(Editor),
      action<::editor::Undo>(Editor),
      // editor_completion
      action<::editor_completion::CompleteAccept>(Editor),
      action<::editor_completion::CompleteDismiss>(Editor),
      action<::editor_completion::CompleteNext>(Editor),
      action<::editor_completion::CompletePageDown>(Editor),
      action<::editor_completion::CompletePageUp>(Editor),
      action<::editor_completion::CompletePrevious>(Editor),
      action<::editor_completion::TriggerCompletion>(Editor),
      // editor_find
      action<::editor_find::CloseFind>(Editor),
      action<::editor_find::FindNext>(Editor),
      action<::editor_find::FindPrevious>(Editor),
      action<::editor_find::ReplaceAll>(Editor),
      action<::editor_find::ReplaceNext>(Editor),
      action<::editor_find::ToggleCase>(Editor),
      action<::editor_find::ToggleRegex>(Editor),
      action<::editor_find::ToggleWord>(Editor),
      // editor_ghost
      action<::editor_ghost::AcceptSuggestion>(Editor),
      action<::editor_ghost::AcceptSuggestionWord>(Editor),
      action<::editor_ghost::DismissSuggestion>(Editor),
      action<::editor_ghost::Suggest>(Editor),
      // editor_inline
      action<::editor_inline::InlineAccept>(Editor),
      // text_input
      action<::text_input::Backspace>(TextInput),
      action<::text_input::Cancel>(TextInput),
      action<::text_input::Copy>(TextInput),
      action<::text_input::Cut>(TextInput),
      action<::text_input::Delete>(TextInput),
      action<::text_input::DeleteWordLeft>(TextInput),
      action<::text_input::DocEnd>(TextInput),
      action<::text_input::DocStart>(TextInput),
      action<::text_input::Down>(TextInput),
      action<::text_input::End>(TextInput),
      action<::text_input::Home>(TextInput),
      action<::text_input::Left>(TextInput),
      action<::text_input::NewLine>(TextInput),
      action<::text_input::Paste>(TextInput),
      action<::text_input::Right>(TextInput),
      action<::text_input::SelectAll>(TextInput),
      action<::text_input::SelectDown>(TextInput),
      action<::text_input::SelectLeft>(TextInput),
      action<::text_input::SelectRight>(TextInput),
      action<::text_input::SelectUp>(TextInput),
      action<::text_input::SelectWordLeft>(TextInput),
      action<::text_input::SelectWordRight>(TextInput),
      action<::text_input::ShowCharacterPalette>(TextInput),
      action<::text_input::Submit>(TextInput),
      action<::text_input::Up>(TextInput),
      action<::text_input::WordLeft>(TextInput),
      action<::text_input::WordRight>(TextInput),
      // selectable
      action<::selectable::CopySelection>(SelectableText),
      action<::selectable::SelectAllText>(SelectableText),
      // saved
      action<::saved::SaveToGroup>(Workspace),
      // explorer
      action<::explorer::CopyEntry>(Explorer),
      action<::explorer::CutEntry>(Explorer),
      action<::explorer::Dismiss>(Explorer),
      action<::explorer::NewFolder>(Explorer),
      action<::explorer::PasteEntry>(Explorer),
      action<::explorer::RenameEntry>(Explorer),
      action<::explorer::TrashEntry>(Explorer),
      // palette
      action<::palette::ClosePalette>(Palette),
      action<::palette::DeleteBranch>(Palette),
      action<::palette::PaletteDown>(Palette),
      action<::palette::PaletteUp>(Palette),
      // launcher
      action<::launcher::CloseLauncher>(Launcher),
      action<::launcher::LauncherConfirm>(Launcher),
      action<::launcher::LauncherLeft>(Launcher),
      action<::launcher::LauncherRight>(Launcher),
      // terminal
      action<::terminal::Clear>(Terminal),
      action<::terminal::Copy>(Terminal),
      action<::terminal::CopyOrInterrupt>(Terminal),
      action<::terminal::Paste>(Terminal),
      action<::terminal::SelectAll>(Terminal),
      // terminal_ai
      action<::terminal_ai::AskAi>(Terminal),
      // browser
      action<::browser::Back>(BrowserPage),
      action<::browser::CopySelection>(BrowserPage),
      action<::browser::CutSelection>(BrowserPage),
      action<::browser::Forward>(BrowserPage),
      action<::browser::PasteText>(BrowserPage),
      action<::browser::PickElement>(BrowserPage),
      action<::browser::Reload>(BrowserPage),
  };
}

}  // namespace

// Falls back to the palette's label when the record has no wording for the menu: Settings gives
// its menu_label with the ellipsis, while Save has none and gives "Save". A record made by
// action() has neither and yields an empty view. The text comes from string literals, so the view
// does not depend on the record's lifetime.
std::string_view Command::menu_label() const {
  return details.menu_label.empty() ? details.label : details.menu_label;
}

// The single way to the table: register_all(), command_of() and default_bindings() all come
// through here, and whichever runs first pays for building it. Callers get a reference, so they
// can hold on to records without copying them, as the template command_of() does.
const std::vector<Command>& commands() {
  // C++ initializes a local static once and makes other threads wait meanwhile, so no lock is
  // needed. all_commands() must therefore not call commands(), directly or through command_of(),
  // because re-entering the initialization is undefined behavior. The const also keeps the vector
  // from growing, which could leave held references dangling.
  static const std::vector<Command> all = all_commands();
  return all;
}

// Walks the list from the front comparing type ids, so the cost grows with the number of records;
// the template overload does this once per type and keeps the reference. With two records for one
// type the first would be returned, though default_bindings() would still emit the keys of both.
const Command& command_of(const gui::ActionTypeId& type) {
  const std::vector<Command>& all = commands();
  auto found = std::find_if(all.begin(), all.end(),
                            [&](const Command& c) { return c.action->type_id() == type; });
  // Has to come before the dereference, since end() refers to no record. It trips when an action
  // type was declared but got no row in all_commands().
  GUI_CHECK(found != all.end(), "an action type has no command record");
  return *found;
}

// Collects the rows of one feature's key table. For Palette the records give secondary-p, ctrl-g
// and secondary-shift-p, followed by the caller's own rows; secondary-e is left out because
// Launcher binds it, although Palette handles ToggleLauncher. No record has a key for Explorer, so
// that feature gets back just its own rows.
std::vector<Result<gui::KeyBinding>> default_bindings(Feature table,
                                                      std::vector<Result<gui::KeyBinding>> own) {
  std::vector<Result<gui::KeyBinding>> out;
  // The binding feature is bound_by when set and the handling feature otherwise, so each key lands
  // in exactly one table. For ToggleTerminal with table Workspace, ctrl-shift-w resolves to
  // Terminal and is skipped, while secondary-j has no bound_by, resolves to Workspace and is
  // added; with table Terminal it is the reverse. What create() returns is stored as a Result
  // without being opened, so dealing with a failed binding is left to the caller.
  for (const Command& c : commands())
    for (const DefaultKey& key : c.details.keys)
      if (key.bound_by.value_or(c.handled_by) == table)
        out.push_back(gui::KeyBinding::create(key.keys, *c.action, key.context));
  // The rows arrived by value, so they can be moved out one by one. Appending them in sequence
  // keeps the relative order the widget's table relies on.
  for (Result<gui::KeyBinding>& b : own) out.push_back(std::move(b));
  return out;
}

}  // namespace actions
