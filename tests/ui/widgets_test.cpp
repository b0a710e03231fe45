#include "ui/widgets.h"

#include <gtest/gtest.h>

#include "gui/app.h"

TEST(WidgetsInitTest, ServesTheEmbeddedPicturesAndBindsTheWidgetKeys) {
  gui::App app;
  EXPECT_FALSE(app.load_asset("icons/bot.svg"));
  ui::init_widgets(app);
  const auto bot = app.load_asset("icons/bot.svg");
  ASSERT_TRUE(bot);
  EXPECT_NE(bot->find("<svg"), std::string::npos);
  EXPECT_FALSE(app.load_asset("icons/Bot.svg"));
  std::size_t selectable = 0;
  std::size_t text_input = 0;
  for (const auto& b : app.keymap().bindings()) {
    selectable += b.context == "SelectableText";
    text_input += b.context == "TextInput";
  }
  EXPECT_EQ(selectable, 2u);
  EXPECT_EQ(text_input, 32u);
}
