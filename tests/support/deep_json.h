// JSON text that nests `levels` objects deep under a first key, with a second key after
// it: a reader that builds it naively copies the deep member as its object grows, one
// stack frame per level, and runs out of stack.
#pragma once

#include <cstddef>
#include <string>

namespace test_support {

inline std::string deep_json(size_t levels = 200'000) {
  std::string text = "{\"a\":";
  text.reserve(levels * 6 + 16);
  for (size_t i = 0; i < levels; ++i) text += "{\"a\":";
  text += "1";
  text.append(levels, '}');
  text += ",\"b\":1}";
  return text;
}

}  // namespace test_support
