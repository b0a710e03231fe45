// Sending from a window's own assistant panel in a test, as its composer does.
#pragma once

#include <string>

#include "ai/agent/run_harness.h"
#include "gui/app.h"
#include "workspace/assistant/panel.h"

namespace workspace_test {

// Sends `text` with the panel's context and runs until the answer ended; the chat.
inline workspace::assistant::Chat* send_from_panel(
    gui::App& app, const gui::Entity<workspace::assistant::AssistantPanel>& panel,
    const std::string& text) {
  panel.update(app, [&](auto& p, auto& cx) { EXPECT_TRUE(p.send(text, {}, cx)); });
  auto& p = const_cast<workspace::assistant::AssistantPanel&>(panel.read(app));
  EXPECT_TRUE(agent_test::drive(app, [&] { return !p.active()->running(); }));
  return p.active();
}

}  // namespace workspace_test
