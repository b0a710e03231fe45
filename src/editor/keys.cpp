// The editor's default key bindings, registered in the order that settles every overlap,
// and the action listeners that run the operation behind each editor action.
#include "editor/keys.h"
#include "actions/commands.h"
#include "actions/editor_commands.h"
#include "actions/editor_completion_commands.h"
#include "actions/editor_find_commands.h"
#include "actions/editor_format_commands.h"
#include "actions/editor_ghost_commands.h"
#include "actions/editor_inline_commands.h"
#include "actions/editor_navigate_commands.h"
#include "editor/complete.h"
#include "editor/editing.h"
#include "editor/editor.h"
#include "editor/find_state.h"
#include "editor/ghost.h"
#include "editor/history.h"
#include "editor/inline_edit.h"
#include "editor/motion.h"
#include "editor/navigate.h"
#include "editor/save.h"
#include "editor/typing.h"
#include "gui/entity_actions.h"

namespace editor {

namespace {

using Cx = gui::Context<Editor>;
using gui::KeyBinding;

using gui::on;

// Move and Select actions come in pairs that share a target and differ in one flag: false moves
// the cursor alone, true extends the selection. A change to one target usually belongs in its
// partner too.
void movement_and_selection(gui::DispatchTree& t, const gui::WeakEntity<Editor>& ed) {
  on<MoveLeft>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    // With a selection, the key collapses it to its near edge and does not step. Columns 3 to 7
    // selected: left lands on 3 and right on 7, whichever end the cursor is at. Without one, it
    // steps a whole grapheme, so a combined character is crossed in one press.
    move_cursor(e, has_selection(e) ? selection_start(e) : e.buffer.prev_grapheme(e.cursor), false,
                cx);
  });
  on<MoveRight>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    move_cursor(e, has_selection(e) ? selection_end(e) : e.buffer.next_grapheme(e.cursor), false,
                cx);
  });
  on<SelectLeft>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    // Extending steps from the cursor even when a selection exists; collapsing to an edge first,
    // as MoveLeft does, would stop the selection from growing or shrinking.
    move_cursor(e, e.buffer.prev_grapheme(e.cursor), true, cx);
  });
  on<SelectRight>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    move_cursor(e, e.buffer.next_grapheme(e.cursor), true, cx);
  });
  on<MoveWordLeft>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    // Word motion is not symmetric: leftwards it stops at the start of a word, rightwards at the
    // end of one.
    move_cursor(e, e.buffer.prev_word_start(e.cursor), false, cx);
  });
  on<MoveWordRight>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    move_cursor(e, e.buffer.next_word_end(e.cursor), false, cx);
  });
  on<SelectWordLeft>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    move_cursor(e, e.buffer.prev_word_start(e.cursor), true, cx);
  });
  on<SelectWordRight>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    move_cursor(e, e.buffer.next_word_end(e.cursor), true, cx);
  });
  // Vertical motion takes a signed number of lines, negative for up. The page actions below use
  // the same operation with a larger count.
  on<MoveUp>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_vertical(e, -1, false, cx); });
  on<MoveDown>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_vertical(e, 1, false, cx); });
  on<SelectUp>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_vertical(e, -1, true, cx); });
  on<SelectDown>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_vertical(e, 1, true, cx); });
  // The cast to a signed type comes before the callers negate the value; negating an unsigned
  // count would give a huge positive number. The height is asked for at each key press, so it
  // follows a resized text area. The listeners capture this helper by copy because they outlive
  // the function.
  auto page = [](const Editor& e) { return static_cast<std::ptrdiff_t>(page_lines(e)); };
  on<PageUp>(t, ed,
             [page](Editor& e, gui::Window&, Cx& cx) { move_vertical(e, -page(e), false, cx); });
  on<PageDown>(t, ed,
               [page](Editor& e, gui::Window&, Cx& cx) { move_vertical(e, page(e), false, cx); });
  on<SelectPageUp>(
      t, ed, [page](Editor& e, gui::Window&, Cx& cx) { move_vertical(e, -page(e), true, cx); });
  on<SelectPageDown>(
      t, ed, [page](Editor& e, gui::Window&, Cx& cx) { move_vertical(e, page(e), true, cx); });
  on<MoveLineStart>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_line_start(e, false, cx); });
  on<SelectLineStart>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_line_start(e, true, cx); });
  on<MoveLineEnd>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    // The line is the cursor's, so with a selection over several lines the moving end decides
    // which line end is meant.
    move_cursor(e, line_end(e, e.cursor.line), false, cx);
  });
  on<SelectLineEnd>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    move_cursor(e, line_end(e, e.cursor.line), true, cx);
  });
  on<MoveDocStart>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    // Positions are zero-based, so this is the first column of the first line.
    move_cursor(e, {0, 0}, false, cx);
  });
  on<SelectDocStart>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    move_cursor(e, {0, 0}, true, cx);
  });
  on<MoveDocEnd>(t, ed,
                 [](Editor& e, gui::Window&, Cx& cx) { move_cursor(e, text_end(e), false, cx); });
  on<SelectDocEnd>(t, ed,
                   [](Editor& e, gui::Window&, Cx& cx) { move_cursor(e, text_end(e), true, cx); });
  on<SelectAll>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { select_all(e, cx); });
  on<JumpToBracket>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { jump_to_bracket(e, cx); });
  on<SelectNextOccurrence>(t, ed,
                           [](Editor& e, gui::Window&, Cx& cx) { select_next_occurrence(e, cx); });
}

// The deletions by word, grapheme or line start only work out a target and leave the removal to
// delete_to, which takes a target on either side of the cursor. The other actions go straight to
// an operation of their own.
void editing(gui::DispatchTree& t, const gui::WeakEntity<Editor>& ed) {
  on<Backspace>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { backspace(e, cx); });
  on<Delete>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    delete_to(e, e.buffer.next_grapheme(e.cursor), cx);
  });
  on<DeleteWordLeft>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    delete_to(e, e.buffer.prev_word_start(e.cursor), cx);
  });
  on<DeleteWordRight>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    delete_to(e, e.buffer.next_word_end(e.cursor), cx);
  });
  on<DeleteToLineStart>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    delete_to(e,
              e.cursor.column == 0 ? e.buffer.prev_grapheme(e.cursor) : BufferPos{e.cursor.line, 0},
              cx);
  });
  on<DeleteLine>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { delete_line(e, cx); });
  // The flag means up here.
  on<MoveLineUp>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_line(e, true, cx); });
  on<MoveLineDown>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_line(e, false, cx); });
  // The flag runs the other way from move_line: false duplicates up and true duplicates down.
  // Copying a call from one pair to the other would reverse its direction.
  on<DuplicateLineUp>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { duplicate_line(e, false, cx); });
  on<DuplicateLineDown>(t, ed,
                        [](Editor& e, gui::Window&, Cx& cx) { duplicate_line(e, true, cx); });
  on<Newline>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { newline(e, cx); });
  on<NewLineBelow>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { new_line_below(e, cx); });
  on<NewLineAbove>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { new_line_above(e, cx); });
  on<Indent>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { indent(e, cx); });
  on<Outdent>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { outdent(e, cx); });
  on<ToggleComment>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { toggle_comment(e, cx); });
  on<Cut>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { cut(e, cx); });
  on<Copy>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { copy(e, cx); });
  on<Paste>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { paste(e, cx); });
  on<Undo>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { undo(e, cx); });
  on<Redo>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { redo(e, cx); });
  on<Save>(t, ed, [](Editor& e, gui::Window& w, Cx& cx) { save_command(e, w, cx); });
  // The result is dropped on purpose, as the cast to void shows; nothing in this listener depends
  // on whether formatting succeeded.
  on<editor_format::FormatDocument>(
      t, ed, [](Editor& e, gui::Window&, Cx& cx) { (void)format_document(e, false, cx); });
  // This acts on the window alone; the editor only decides where the action is heard.
  on<ShowCharacterPalette>(t, ed, [](Editor&, gui::Window& w, Cx&) { w.show_character_palette(); });
}

// Shared by on_actions and on_find_bar_actions, so opening the bar and stepping through matches
// work with the focus in the text or in the bar. An action added here is therefore heard in both
// places.
void finding(gui::DispatchTree& t, const gui::WeakEntity<Editor>& ed) {
  using namespace editor_find;
  // The flag tells the two openings apart: false for find alone, true with replace.
  on<OpenFind>(t, ed, [](Editor& e, gui::Window& w, Cx& cx) { open_find(e, false, w, cx); });
  on<OpenReplace>(t, ed, [](Editor& e, gui::Window& w, Cx& cx) { open_find(e, true, w, cx); });
  // True searches forwards and false backwards.
  on<FindNext>(t, ed, [](Editor& e, gui::Window& w, Cx& cx) { find_next(e, true, w, cx); });
  on<FindPrevious>(t, ed, [](Editor& e, gui::Window& w, Cx& cx) { find_next(e, false, w, cx); });
}

void completion_and_ghost(gui::DispatchTree& t, const gui::WeakEntity<Editor>& ed) {
  using namespace editor_completion;
  // The selection moves by a signed number of rows, with 11 as the page step below. Handling a
  // step past either end is left to move_completion_selection, so the listeners don't check the
  // list's length.
  on<CompleteNext>(t, ed,
                   [](Editor& e, gui::Window&, Cx& cx) { move_completion_selection(e, 1, cx); });
  on<CompletePrevious>(
      t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_completion_selection(e, -1, cx); });
  on<CompletePageDown>(
      t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_completion_selection(e, 11, cx); });
  on<CompletePageUp>(
      t, ed, [](Editor& e, gui::Window&, Cx& cx) { move_completion_selection(e, -11, cx); });
  on<CompleteAccept>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { accept_completion(e, cx); });
  on<CompleteDismiss>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { close_completions(e, cx); });
  on<TriggerCompletion>(t, ed, [](Editor& e, gui::Window&, Cx& cx) {
    request_completions(e, std::nullopt, true, cx);
  });
  on<editor_ghost::Suggest>(t, ed, [](Editor& e, gui::Window&, Cx& cx) { suggest(e, cx); });
  on<editor_ghost::AcceptSuggestion>(
      t, ed, [](Editor& e, gui::Window&, Cx& cx) { accept_suggestion(e, cx); });
  on<editor_ghost::AcceptSuggestionWord>(
      t, ed, [](Editor& e, gui::Window&, Cx& cx) { accept_suggestion_word(e, cx); });
  on<editor_ghost::DismissSuggestion>(
      t, ed, [](Editor& e, gui::Window&, Cx& cx) { clear_suggestion(e, cx); });
}

}  // namespace

// Each listener gets the editor through a weak handle, so a registered tree doesn't keep it alive.
// InlineAccept is deliberately absent from this set: the prompt bar listens for it itself.
// Replace-all and the search options are registered only for the find bar.
void on_actions(gui::DispatchTree& tree, gui::WeakEntity<Editor> editor) {
  movement_and_selection(tree, editor);
  editing(tree, editor);
  finding(tree, editor);
  completion_and_ghost(tree, editor);
  // go_to_definition takes a position and not just the editor, so the key passes the cursor
  // explicitly.
  on<editor_navigate::GoToDefinition>(
      tree, editor, [](Editor& e, gui::Window&, Cx& cx) { go_to_definition(e, e.cursor, cx); });
  on<editor_navigate::FindReferences>(
      tree, editor, [](Editor& e, gui::Window&, Cx& cx) { find_references(e, cx); });
  on<editor_navigate::RenameSymbol>(
      tree, editor, [](Editor& e, gui::Window& w, Cx& cx) { start_rename(e, w, cx); });
  // The same operation runs when the selection hint or the chip is clicked, so key and mouse
  // behave alike.
  on<editor_inline::InlineAi>(
      tree, editor, [](Editor& e, gui::Window& w, Cx& cx) { open_inline_edit(e, w, cx); });
  using editor_find::CloseFind;
  // Its escape binding applies only in the "finding" state, which leaves escape free for other
  // uses when no search is open.
  on<CloseFind>(tree, editor, [](Editor& e, gui::Window& w, Cx& cx) { close_find(e, w, cx); });
}

// The find bar's set: the shared search actions plus those that make sense only inside the bar.
// Its listeners act on the editor that is being searched, not on the bar's own inputs.
void on_find_bar_actions(gui::DispatchTree& tree, gui::WeakEntity<Editor> editor) {
  using namespace editor_find;
  finding(tree, editor);
  on<ReplaceAll>(tree, editor, [](Editor& e, gui::Window&, Cx& cx) { replace_all_matches(e, cx); });
  // The three toggles differ only in the option they name and share one operation, so a new option
  // needs an action, a listener here and a key under "FindBar".
  on<ToggleCase>(tree, editor, [](Editor& e, gui::Window&, Cx& cx) {
    toggle_find_option(e, FindOption::CaseSensitive, cx);
  });
  on<ToggleWord>(tree, editor, [](Editor& e, gui::Window&, Cx& cx) {
    toggle_find_option(e, FindOption::WholeWord, cx);
  });
  on<ToggleRegex>(tree, editor, [](Editor& e, gui::Window&, Cx& cx) {
    toggle_find_option(e, FindOption::RegularExpression, cx);
  });
}

// Keys and listeners meet only through the action type: a binding without a listener does nothing,
// and a listener without a binding can't be reached by key. The order of the calls in this
// function is part of its behaviour, so add new tables with care.
void key_bindings(gui::App& app) {
  // The commands' keys first (their records hold them), then the editor's own, whose
  // order settles the overlaps between the editor's contexts.
  app.bind_keys(actions::default_bindings(actions::Feature::Editor));
  // "secondary" is the modifier that the Accept button writes as ⌘ before passing it to
  // shortcut_label. One action may have several keys: shift-backspace and shift-enter repeat the
  // plain keys, so a shift still held down doesn't swallow them. Actions missing from these
  // tables, such as ToggleComment, need their key from another binding call.
  app.bind_keys({
      KeyBinding::make<MoveLeft>("left", "Editor"),
      KeyBinding::make<MoveRight>("right", "Editor"),
      KeyBinding::make<MoveUp>("up", "Editor"),
      KeyBinding::make<MoveDown>("down", "Editor"),
      KeyBinding::make<SelectLeft>("shift-left", "Editor"),
      KeyBinding::make<SelectRight>("shift-right", "Editor"),
      KeyBinding::make<SelectUp>("shift-up", "Editor"),
      KeyBinding::make<SelectDown>("shift-down", "Editor"),
      KeyBinding::make<MoveWordLeft>("alt-left", "Editor"),
      KeyBinding::make<MoveWordRight>("alt-right", "Editor"),
      KeyBinding::make<SelectWordLeft>("alt-shift-left", "Editor"),
      KeyBinding::make<SelectWordRight>("alt-shift-right", "Editor"),
      KeyBinding::make<MoveLineStart>("home", "Editor"),
      KeyBinding::make<MoveLineEnd>("end", "Editor"),
      KeyBinding::make<SelectLineStart>("shift-home", "Editor"),
      KeyBinding::make<SelectLineEnd>("shift-end", "Editor"),
      KeyBinding::make<PageUp>("pageup", "Editor"),
      KeyBinding::make<PageDown>("pagedown", "Editor"),
      KeyBinding::make<SelectPageUp>("shift-pageup", "Editor"),
      KeyBinding::make<SelectPageDown>("shift-pagedown", "Editor"),
      KeyBinding::make<Backspace>("backspace", "Editor"),
      KeyBinding::make<Backspace>("shift-backspace", "Editor"),
      KeyBinding::make<Delete>("delete", "Editor"),
      KeyBinding::make<DeleteWordLeft>("alt-backspace", "Editor"),
      KeyBinding::make<DeleteWordRight>("alt-delete", "Editor"),
      KeyBinding::make<Newline>("enter", "Editor"),
      KeyBinding::make<Newline>("shift-enter", "Editor"),
      KeyBinding::make<Indent>("tab", "Editor"),
      KeyBinding::make<Indent>("secondary-]", "Editor"),
      KeyBinding::make<Outdent>("shift-tab", "Editor"),
      KeyBinding::make<Outdent>("secondary-[", "Editor"),
      KeyBinding::make<SelectAll>("secondary-a", "Editor"),
      KeyBinding::make<Copy>("secondary-c", "Editor"),
      KeyBinding::make<Cut>("secondary-x", "Editor"),
      KeyBinding::make<Paste>("secondary-v", "Editor"),
      KeyBinding::make<Undo>("secondary-z", "Editor"),
      KeyBinding::make<Redo>("secondary-shift-z", "Editor"),
      KeyBinding::make<DuplicateLineUp>("alt-shift-up", "Editor"),
      KeyBinding::make<MoveDocStart>("ctrl-home", "Editor"),
      KeyBinding::make<MoveDocEnd>("ctrl-end", "Editor"),
      KeyBinding::make<SelectDocStart>("ctrl-shift-home", "Editor"),
      KeyBinding::make<SelectDocEnd>("ctrl-shift-end", "Editor"),
      KeyBinding::make<NewLineBelow>("secondary-enter", "Editor"),
      KeyBinding::make<NewLineAbove>("secondary-shift-enter", "Editor"),
  });
  // Second keys for the word actions, which keep their alt forms from the table above.
  // DeleteToLineStart is the exception: this is its only key in these tables.
  app.bind_keys({
      KeyBinding::make<MoveWordLeft>("ctrl-left", "Editor"),
      KeyBinding::make<MoveWordRight>("ctrl-right", "Editor"),
      KeyBinding::make<SelectWordLeft>("ctrl-shift-left", "Editor"),
      KeyBinding::make<SelectWordRight>("ctrl-shift-right", "Editor"),
      KeyBinding::make<DeleteWordLeft>("ctrl-backspace", "Editor"),
      KeyBinding::make<DeleteWordRight>("ctrl-delete", "Editor"),
      KeyBinding::make<DeleteToLineStart>("ctrl-shift-backspace", "Editor"),
  });
  // Alternative keys for actions bound above. Shift-delete cuts, so unlike shift-backspace it does
  // not simply repeat the key without shift.
  app.bind_keys({
      KeyBinding::make<Redo>("ctrl-y", "Editor"),
      KeyBinding::make<Copy>("ctrl-insert", "Editor"),
      KeyBinding::make<Paste>("shift-insert", "Editor"),
      KeyBinding::make<Cut>("shift-delete", "Editor"),
  });
  {
    using namespace editor_find;
    // The context decides what a shared key means. Shift-enter is a newline in "Editor" but steps
    // to the previous match in a text input inside the find bar, and secondary-enter likewise
    // changes from a new line below to replace-all. F3 is listed under both contexts so that it
    // works from either.
    app.bind_keys({
        KeyBinding::make<CloseFind>("escape", "Editor && finding"),
        KeyBinding::make<FindNext>("f3", "Editor"),
        KeyBinding::make<FindPrevious>("shift-f3", "Editor"),
        KeyBinding::make<FindNext>("f3", "FindBar"),
        KeyBinding::make<FindPrevious>("shift-f3", "FindBar"),
        KeyBinding::make<FindPrevious>("shift-enter", "FindBar > TextInput"),
        KeyBinding::make<ReplaceAll>("secondary-enter", "FindBar > TextInput"),
        KeyBinding::make<ToggleCase>("alt-c", "FindBar"),
        KeyBinding::make<ToggleWord>("alt-w", "FindBar"),
        KeyBinding::make<ToggleRegex>("alt-r", "FindBar"),
    });
  }
  // Completion and suggestions bind their own keys after the editor's tables. Keep these calls
  // here: moving them ahead would change which binding wins wherever their contexts overlap with
  // "Editor".
  editor_completion::key_bindings(app);
  editor_ghost::key_bindings(app);
  // The third use of secondary-enter. It applies only under the "InlineAi" context that prompt_bar
  // sets, so it accepts the edit while the bar has the focus and adds a line in the text
  // otherwise.
  app.bind_keys({KeyBinding::make<editor_inline::InlineAccept>("secondary-enter", "InlineAi")});
}

}  // namespace editor
