#include "ui/web_link.h"

#include <gtest/gtest.h>

#include "gui/app.h"
#include "support/recording_platform.h"

TEST(WebLinkTest, OnlyHttpAndHttpsOpen) {
  gui::App app;
  auto& platform = test_support::install_recording_platform(app);
  for (std::string_view url :
       {"https://example.com", "http://a", "https://", "http://", "file:///etc/passwd",
        "javascript:alert(1)", "HTTPS://EXAMPLE.COM", "word", "", " https://x", "ftp://x"}) {
    ui::open_web_link(app, url);
  }
  EXPECT_EQ(platform.opened_urls,
            (std::vector<std::string>{"https://example.com", "http://a", "https://", "http://"}));
}
