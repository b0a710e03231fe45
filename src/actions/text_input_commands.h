// The text input's actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace text_input {
// Declares the editing, movement, selection and clipboard actions of a text input, one GUI_ACTION
// line for each. Copy, Paste and SelectAll are also declared in the terminal namespace, so the
// "text_input::" prefix in the string is what tells the two sets apart. Plain movements and the
// selecting ones are distinct actions, as Left and SelectLeft show. Renaming one means changing
// the identifier and its string together.
GUI_ACTION(Backspace, "text_input::Backspace");
GUI_ACTION(Cancel, "text_input::Cancel");
GUI_ACTION(Copy, "text_input::Copy");
GUI_ACTION(Cut, "text_input::Cut");
GUI_ACTION(Delete, "text_input::Delete");
GUI_ACTION(DeleteWordLeft, "text_input::DeleteWordLeft");
GUI_ACTION(DocEnd, "text_input::DocEnd");
GUI_ACTION(DocStart, "text_input::DocStart");
GUI_ACTION(Down, "text_input::Down");
GUI_ACTION(End, "text_input::End");
GUI_ACTION(Home, "text_input::Home");
GUI_ACTION(Left, "text_input::Left");
GUI_ACTION(NewLine, "text_input::NewLine");
GUI_ACTION(Paste, "text_input::Paste");
GUI_ACTION(Right, "text_input::Right");
GUI_ACTION(SelectAll, "text_input::SelectAll");
GUI_ACTION(SelectDown, "text_input::SelectDown");
GUI_ACTION(SelectLeft, "text_input::SelectLeft");
GUI_ACTION(SelectRight, "text_input::SelectRight");
GUI_ACTION(SelectUp, "text_input::SelectUp");
GUI_ACTION(SelectWordLeft, "text_input::SelectWordLeft");
GUI_ACTION(SelectWordRight, "text_input::SelectWordRight");
GUI_ACTION(ShowCharacterPalette, "text_input::ShowCharacterPalette");
GUI_ACTION(Submit, "text_input::Submit");
GUI_ACTION(Up, "text_input::Up");
GUI_ACTION(WordLeft, "text_input::WordLeft");
GUI_ACTION(WordRight, "text_input::WordRight");
}  // namespace text_input
