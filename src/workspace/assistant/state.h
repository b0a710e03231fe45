// What the root view keeps for the assistant: the panel, an entity of its own made with
// the window (assistant/root.cpp), so that this header needs only its declaration.
#pragma once

#include "gui/entity.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::assistant {

class AssistantPanel;

struct RootState {
  gui::Entity<AssistantPanel> panel;
};

// The assistant's state in the root view.
RootState& state(Orvane& ws);
const RootState& state(const Orvane& ws);

}  // namespace workspace::assistant
