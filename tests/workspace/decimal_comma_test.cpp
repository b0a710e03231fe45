// Under a locale whose decimal mark is a comma (which the windowing toolkit takes from the
// environment), the numbers the window draws and the probes print keep their point.
#include <gtest/gtest.h>
#include <clocale>
#include <string>

#include "ai/agent/plan.h"
#include "startup/idle_probe.h"
#include "startup/probe.h"
#include "workspace/assistant/view_kit.h"
#include "workspace/dock/view.h"

namespace {

// The numeric locale belongs to the whole process, so the fixture puts back the one it found;
// otherwise tests run later in the same process would format and parse with a comma.
class DecimalCommaTest : public testing::Test {
 protected:
  void SetUp() override {
    // A null name only asks for the current locale. The answer is copied because a later setlocale
    // call may overwrite the buffer it points to.
    saved_ = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
      if (std::setlocale(LC_NUMERIC, name)) return;
    GTEST_SKIP() << "no German locale on this system (locale-gen de_DE.UTF-8)";
  }
  void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST_F(DecimalCommaTest, NumbersKeepTheirDecimalPoint) {
  // Under a locale with a point the cases below could pass without showing anything, so the comma
  // is confirmed first.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  using workspace::assistant::format_took;
  using workspace::assistant::model_price_label;
  // 12000 + 345 tokens are 12.345k, drawn as 12.3k; 1572864 bytes are 1.5 × 1048576; 93456 µs are
  // 93.456 ms, printed as 93.5.
  const std::pair<std::string, std::string> cases[] = {
      {ai::agent::format_usage({12000, 345, 1.236}), "12.3k tokens \u00b7 $1.24"},
      {model_price_label(2.5), "$2.5/M"},
      {model_price_label(3.0), "$3/M"},
      {model_price_label(0.5), "$0.5/M"},
      {format_took(12.4f), "12s"},
      {workspace::dock::file_size_text(1572864), "1.5 MB"},
      {workspace::dock::file_size_text(3072), "3 KB"},
      {startup::probe_report(std::chrono::microseconds(93'456),
                             std::chrono::system_clock::time_point(std::chrono::seconds(7))),
       "startup-probe: first frame 93.5 ms after process start (wall clock 7.000000)"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
  startup::IdleFigures f;
  // 5 wake-ups over 2.5 s give the 2.0 per second looked for below.
  f.span = std::chrono::milliseconds(2'500);
  f.wakes.wakes = 5;
  const std::string idle = startup::idle_report(f);
  EXPECT_EQ(idle.rfind("idle-probe: 2.5 s at rest: 5 wake-ups", 0), 0u) << idle;
  EXPECT_NE(idle.find("(2.0 per second)"), std::string::npos) << idle;
}

}  // namespace
