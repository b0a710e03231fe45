// The editor's editing and moving actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace editor {
// text_input has a Backspace too; the namespace and the prefix in the string tell the two apart.
GUI_ACTION(Backspace, "editor::Backspace");
GUI_ACTION(Copy, "editor::Copy");
GUI_ACTION(Cut, "editor::Cut");
GUI_ACTION(Delete, "editor::Delete");
GUI_ACTION(DeleteLine, "editor::DeleteLine");
GUI_ACTION(DeleteToLineStart, "editor::DeleteToLineStart");
GUI_ACTION(DeleteWordLeft, "editor::DeleteWordLeft");
GUI_ACTION(DeleteWordRight, "editor::DeleteWordRight");
GUI_ACTION(DuplicateLineDown, "editor::DuplicateLineDown");
// Unlike DuplicateLineDown, its record has no label and no key, so the palette does not list it.
GUI_ACTION(DuplicateLineUp, "editor::DuplicateLineUp");
GUI_ACTION(Indent, "editor::Indent");
// Its key, secondary-shift-\, is also bound by SplitDown; this binding is limited to the Editor
// context.
GUI_ACTION(JumpToBracket, "editor::JumpToBracket");
GUI_ACTION(MoveDocEnd, "editor::MoveDocEnd");
GUI_ACTION(MoveDocStart, "editor::MoveDocStart");
GUI_ACTION(MoveDown, "editor::MoveDown");
GUI_ACTION(MoveLeft, "editor::MoveLeft");
// Listed in the palette with alt-down as its key, while the record of MoveDown has neither label
// nor key.
GUI_ACTION(MoveLineDown, "editor::MoveLineDown");
GUI_ACTION(MoveLineEnd, "editor::MoveLineEnd");
GUI_ACTION(MoveLineStart, "editor::MoveLineStart");
GUI_ACTION(MoveLineUp, "editor::MoveLineUp");
GUI_ACTION(MoveRight, "editor::MoveRight");
GUI_ACTION(MoveUp, "editor::MoveUp");
GUI_ACTION(MoveWordLeft, "editor::MoveWordLeft");
GUI_ACTION(MoveWordRight, "editor::MoveWordRight");
GUI_ACTION(NewLineAbove, "editor::NewLineAbove");
GUI_ACTION(NewLineBelow, "editor::NewLineBelow");
// Spelled with a small l, unlike NewLineAbove here and NewLine in text_input.
GUI_ACTION(Newline, "editor::Newline");
GUI_ACTION(Outdent, "editor::Outdent");
GUI_ACTION(PageDown, "editor::PageDown");
GUI_ACTION(PageUp, "editor::PageUp");
GUI_ACTION(Paste, "editor::Paste");
GUI_ACTION(Redo, "editor::Redo");
// Its record binds secondary-s in the Editor context alone and marks the command as needing an
// editor.
GUI_ACTION(Save, "editor::Save");
GUI_ACTION(SelectAll, "editor::SelectAll");
GUI_ACTION(SelectDocEnd, "editor::SelectDocEnd");
GUI_ACTION(SelectDocStart, "editor::SelectDocStart");
GUI_ACTION(SelectDown, "editor::SelectDown");
GUI_ACTION(SelectLeft, "editor::SelectLeft");
GUI_ACTION(SelectLineEnd, "editor::SelectLineEnd");
GUI_ACTION(SelectLineStart, "editor::SelectLineStart");
// The one selecting action here whose record has a label and a key, secondary-d.
GUI_ACTION(SelectNextOccurrence, "editor::SelectNextOccurrence");
GUI_ACTION(SelectPageDown, "editor::SelectPageDown");
GUI_ACTION(SelectPageUp, "editor::SelectPageUp");
GUI_ACTION(SelectRight, "editor::SelectRight");
GUI_ACTION(SelectUp, "editor::SelectUp");
GUI_ACTION(SelectWordLeft, "editor::SelectWordLeft");
GUI_ACTION(SelectWordRight, "editor::SelectWordRight");
GUI_ACTION(ShowCharacterPalette, "editor::ShowCharacterPalette");
// The palette shows it under another wording, "Toggle Line Comment".
GUI_ACTION(ToggleComment, "editor::ToggleComment");
GUI_ACTION(Undo, "editor::Undo");
}  // namespace editor
