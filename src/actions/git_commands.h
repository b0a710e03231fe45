// The git panel's actions; each has its record in actions/commands.cpp.
#pragma once

#include "gui/action.h"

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
