// The root view's actions, which workspace/orvane_actions.cpp and its modals handle;
// each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

namespace orvane {
// Declares the actions of the root view, one GUI_ACTION line for each. The second argument spells
// out the namespace and the name again, so a rename has to change both halves of the line. Opening
// or closing and toggling are separate actions here: CloseSettings stands beside ToggleSettings,
// and NewTerminal beside ToggleTerminal, so a handler for one does not answer the other.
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
