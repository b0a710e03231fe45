// Every user command of the program, each a type without data named "namespace::Name".
// Each has one record in commands.cpp (its label, keys and handling feature);
// `actions::register_all` adds them all to the action registry from those records, and
// start-up calls it before the application object is created.
#pragma once

#include "gui/action.h"

namespace app {
GUI_ACTION(Quit, "app::Quit");
}  // namespace app

namespace orvane {
GUI_ACTION(CancelSidebarDrag, "orvane::CancelSidebarDrag");
GUI_ACTION(CloseSettings, "orvane::CloseSettings");
GUI_ACTION(CloseTab, "orvane::CloseTab");
GUI_ACTION(FocusSearch, "orvane::FocusSearch");
GUI_ACTION(JoinPanes, "orvane::JoinPanes");
GUI_ACTION(NewFile, "orvane::NewFile");
GUI_ACTION(NewTerminal, "orvane::NewTerminal");
GUI_ACTION(NextTab, "orvane::NextTab");
GUI_ACTION(OpenFolder, "orvane::OpenFolder");
GUI_ACTION(PreviousTab, "orvane::PreviousTab");
GUI_ACTION(ResetLayout, "orvane::ResetLayout");
GUI_ACTION(ResetZoom, "orvane::ResetZoom");
GUI_ACTION(SplitDown, "orvane::SplitDown");
GUI_ACTION(SplitRight, "orvane::SplitRight");
GUI_ACTION(ToggleAssistant, "orvane::ToggleAssistant");
GUI_ACTION(ToggleFullScreen, "orvane::ToggleFullScreen");
GUI_ACTION(ToggleProblems, "orvane::ToggleProblems");
GUI_ACTION(ToggleSettings, "orvane::ToggleSettings");
GUI_ACTION(ToggleTerminal, "orvane::ToggleTerminal");
GUI_ACTION(ToggleWorkspace, "orvane::ToggleWorkspace");
GUI_ACTION(ZoomIn, "orvane::ZoomIn");
GUI_ACTION(ZoomOut, "orvane::ZoomOut");
}  // namespace orvane

namespace editor {
GUI_ACTION(Backspace, "editor::Backspace");
GUI_ACTION(Copy, "editor::Copy");
GUI_ACTION(Cut, "editor::Cut");
GUI_ACTION(Delete, "editor::Delete");
GUI_ACTION(DeleteLine, "editor::DeleteLine");
GUI_ACTION(DeleteToLineStart, "editor::DeleteToLineStart");
GUI_ACTION(DeleteWordLeft, "editor::DeleteWordLeft");
GUI_ACTION(DeleteWordRight, "editor::DeleteWordRight");
GUI_ACTION(DuplicateLineDown, "editor::DuplicateLineDown");
GUI_ACTION(DuplicateLineUp, "editor::DuplicateLineUp");
GUI_ACTION(Indent, "editor::Indent");
GUI_ACTION(JumpToBracket, "editor::JumpToBracket");
GUI_ACTION(MoveDocEnd, "editor::MoveDocEnd");
GUI_ACTION(MoveDocStart, "editor::MoveDocStart");
GUI_ACTION(MoveDown, "editor::MoveDown");
GUI_ACTION(MoveLeft, "editor::MoveLeft");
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
GUI_ACTION(Newline, "editor::Newline");
GUI_ACTION(Outdent, "editor::Outdent");
GUI_ACTION(PageDown, "editor::PageDown");
GUI_ACTION(PageUp, "editor::PageUp");
GUI_ACTION(Paste, "editor::Paste");
GUI_ACTION(Redo, "editor::Redo");
GUI_ACTION(Save, "editor::Save");
GUI_ACTION(SelectAll, "editor::SelectAll");
GUI_ACTION(SelectDocEnd, "editor::SelectDocEnd");
GUI_ACTION(SelectDocStart, "editor::SelectDocStart");
GUI_ACTION(SelectDown, "editor::SelectDown");
GUI_ACTION(SelectLeft, "editor::SelectLeft");
GUI_ACTION(SelectLineEnd, "editor::SelectLineEnd");
GUI_ACTION(SelectLineStart, "editor::SelectLineStart");
GUI_ACTION(SelectNextOccurrence, "editor::SelectNextOccurrence");
GUI_ACTION(SelectPageDown, "editor::SelectPageDown");
GUI_ACTION(SelectPageUp, "editor::SelectPageUp");
GUI_ACTION(SelectRight, "editor::SelectRight");
GUI_ACTION(SelectUp, "editor::SelectUp");
GUI_ACTION(SelectWordLeft, "editor::SelectWordLeft");
GUI_ACTION(SelectWordRight, "editor::SelectWordRight");
GUI_ACTION(ShowCharacterPalette, "editor::ShowCharacterPalette");
GUI_ACTION(ToggleComment, "editor::ToggleComment");
GUI_ACTION(Undo, "editor::Undo");
}  // namespace editor

namespace editor_completion {
GUI_ACTION(CompleteAccept, "editor_completion::CompleteAccept");
GUI_ACTION(CompleteDismiss, "editor_completion::CompleteDismiss");
GUI_ACTION(CompleteNext, "editor_completion::CompleteNext");
GUI_ACTION(CompletePageDown, "editor_completion::CompletePageDown");
GUI_ACTION(CompletePageUp, "editor_completion::CompletePageUp");
GUI_ACTION(CompletePrevious, "editor_completion::CompletePrevious");
GUI_ACTION(TriggerCompletion, "editor_completion::TriggerCompletion");
}  // namespace editor_completion

namespace editor_find {
GUI_ACTION(CloseFind, "editor_find::CloseFind");
GUI_ACTION(FindNext, "editor_find::FindNext");
GUI_ACTION(FindPrevious, "editor_find::FindPrevious");
GUI_ACTION(OpenFind, "editor_find::OpenFind");
GUI_ACTION(OpenReplace, "editor_find::OpenReplace");
GUI_ACTION(ReplaceAll, "editor_find::ReplaceAll");
GUI_ACTION(ReplaceNext, "editor_find::ReplaceNext");
GUI_ACTION(ToggleCase, "editor_find::ToggleCase");
GUI_ACTION(ToggleRegex, "editor_find::ToggleRegex");
GUI_ACTION(ToggleWord, "editor_find::ToggleWord");
}  // namespace editor_find

namespace editor_format {
GUI_ACTION(FormatDocument, "editor_format::FormatDocument");
}  // namespace editor_format

namespace editor_ghost {
GUI_ACTION(AcceptSuggestion, "editor_ghost::AcceptSuggestion");
GUI_ACTION(AcceptSuggestionWord, "editor_ghost::AcceptSuggestionWord");
GUI_ACTION(DismissSuggestion, "editor_ghost::DismissSuggestion");
GUI_ACTION(Suggest, "editor_ghost::Suggest");
}  // namespace editor_ghost

namespace editor_inline {
GUI_ACTION(InlineAccept, "editor_inline::InlineAccept");
GUI_ACTION(InlineAi, "editor_inline::InlineAi");
}  // namespace editor_inline

namespace editor_navigate {
GUI_ACTION(FindReferences, "editor_navigate::FindReferences");
GUI_ACTION(GoToDefinition, "editor_navigate::GoToDefinition");
GUI_ACTION(RenameSymbol, "editor_navigate::RenameSymbol");
}  // namespace editor_navigate

namespace text_input {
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

namespace selectable {
GUI_ACTION(CopySelection, "selectable::CopySelection");
GUI_ACTION(SelectAllText, "selectable::SelectAllText");
}  // namespace selectable

namespace saved {
GUI_ACTION(SaveToGroup, "saved::SaveToGroup");
}  // namespace saved

namespace explorer {
GUI_ACTION(CopyEntry, "explorer::CopyEntry");
GUI_ACTION(CutEntry, "explorer::CutEntry");
GUI_ACTION(Dismiss, "explorer::Dismiss");
GUI_ACTION(NewFolder, "explorer::NewFolder");
GUI_ACTION(PasteEntry, "explorer::PasteEntry");
GUI_ACTION(RenameEntry, "explorer::RenameEntry");
GUI_ACTION(TrashEntry, "explorer::TrashEntry");
}  // namespace explorer

namespace palette {
GUI_ACTION(ClosePalette, "palette::ClosePalette");
GUI_ACTION(DeleteBranch, "palette::DeleteBranch");
GUI_ACTION(GoToLine, "palette::GoToLine");
GUI_ACTION(OpenCommands, "palette::OpenCommands");
GUI_ACTION(OpenFiles, "palette::OpenFiles");
GUI_ACTION(PaletteDown, "palette::PaletteDown");
GUI_ACTION(PaletteUp, "palette::PaletteUp");
}  // namespace palette

namespace launcher {
GUI_ACTION(CloseLauncher, "::launcher::CloseLauncher");
GUI_ACTION(LauncherConfirm, "::launcher::LauncherConfirm");
GUI_ACTION(LauncherLeft, "::launcher::LauncherLeft");
GUI_ACTION(LauncherRight, "::launcher::LauncherRight");
GUI_ACTION(ToggleLauncher, "::launcher::ToggleLauncher");
}  // namespace launcher

namespace git {
GUI_ACTION(CreatePullRequest, "git::CreatePullRequest");
GUI_ACTION(Fetch, "git::Fetch");
GUI_ACTION(NewBranch, "git::NewBranch");
GUI_ACTION(OpenOnGitHub, "git::OpenOnGitHub");
GUI_ACTION(PublishToGitHub, "git::PublishToGitHub");
GUI_ACTION(Pull, "git::Pull");
GUI_ACTION(Push, "git::Push");
GUI_ACTION(ShowHistory, "git::ShowHistory");
GUI_ACTION(StashChanges, "git::StashChanges");
GUI_ACTION(SwitchBranch, "git::SwitchBranch");
GUI_ACTION(WriteCommitMessage, "git::WriteCommitMessage");
}  // namespace git

namespace terminal {
GUI_ACTION(Clear, "terminal::Clear");
GUI_ACTION(Copy, "terminal::Copy");
GUI_ACTION(CopyOrInterrupt, "terminal::CopyOrInterrupt");
GUI_ACTION(Paste, "terminal::Paste");
GUI_ACTION(SelectAll, "terminal::SelectAll");
}  // namespace terminal

namespace terminal_ai {
GUI_ACTION(AskAi, "terminal_ai::AskAi");
}  // namespace terminal_ai

namespace browser {
GUI_ACTION(Back, "browser::Back");
GUI_ACTION(CopySelection, "browser::CopySelection");
GUI_ACTION(CutSelection, "browser::CutSelection");
GUI_ACTION(Forward, "browser::Forward");
GUI_ACTION(PasteText, "browser::PasteText");
GUI_ACTION(PickElement, "browser::PickElement");
GUI_ACTION(Reload, "browser::Reload");
}  // namespace browser

namespace actions {

// Registers every action above; later calls do nothing.
void register_all();

}  // namespace actions
