// A compact text form of parsed markdown for tests: blocks and spans as nested lists
// ("(p \"a \" (b \"bold\"))"), so expected trees read at a glance.
#pragma once

#include <string>
#include <vector>

#include "ui/markdown/parse.h"

namespace test_support {

std::string describe(const std::vector<ui::markdown::Span>& spans);
std::string describe(const std::vector<ui::markdown::Block>& blocks);

}  // namespace test_support
