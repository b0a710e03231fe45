// The workspace's side of the agent's tools: the WorkspaceLink of an Orvane, reached
// through a weak handle, so that a tool call that outlives the window only reads "the
// workspace is gone". An open editor wins over the disk: reads take its text, writes go
// through it as one undo step that is then saved.
#pragma once

#include <filesystem>
#include <memory>

#include "ai/agent/workspace_link.h"
#include "editor/forward.h"
#include "gui/entity.h"
#include "gui/forward.h"

namespace workspace {
class Orvane;
}

namespace workspace::agent_host {

// Whether the editor shows `path` (same bytes, or the same components); never for an
// untitled editor.
bool editor_has_path(const editor::Editor& editor, const std::filesystem::path& path);

std::shared_ptr<ai::agent::WorkspaceLink> workspace_link(gui::App& app,
                                                         gui::WeakEntity<Orvane> workspace);

}  // namespace workspace::agent_host
