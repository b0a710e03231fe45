// A window whose one view renders what the test supplies, and a log the view's
// listeners write to.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/test.h"

namespace gui::test {

// A view whose render the test supplies.
struct Probe {
  std::function<AnyElement(Probe&, Window&, Context<Probe>&)> build;
  std::vector<std::string> log;
  int clicks = 0;
  AnyElement render(Window& w, Context<Probe>& cx) { return build(*this, w, cx); }
};

class ProbeTest : public ::testing::Test {
 protected:
  TestWindow open(std::function<AnyElement(Probe&, Window&, Context<Probe>&)> build,
                  Size size = {400, 300}) {
    probe = t.app().create<Probe>([&](Context<Probe>&) {
      Probe p;
      p.build = std::move(build);
      return p;
    });
    return t.open_window([this](Window&, App&) { return AnyView(probe); }, size);
  }
  const std::vector<std::string>& log() { return probe.read(t.app()).log; }
  void clear_log() {
    probe.update(t.app(), [](Probe& p, Context<Probe>&) { p.log.clear(); });
  }
  // Redraws the view at the next frame.
  void notify() {
    probe.update(t.app(), [](Probe&, Context<Probe>& cx) { cx.notify(); });
  }
  TestApp t;
  Entity<Probe> probe;
};

}  // namespace gui::test
