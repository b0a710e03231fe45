#include "workspace/output_text.h"

#include <string_view>

#include "git/text.h"

namespace workspace {

std::string output_text(std::string bytes) {
  std::string_view in = bytes;
  size_t valid = 0;
  while (valid < in.size()) {
    auto [c, len] = git::decode_utf8(in.substr(valid));
    // U+FFFD also stands for an invalid sequence; the character itself is these bytes.
    if (c == 0xFFFD && in.substr(valid, len) != "\xEF\xBF\xBD") break;
    valid += len;
  }
  if (valid == in.size()) return bytes;
  std::string out(in.substr(0, valid));
  out.reserve(in.size() + 8);
  for (size_t i = valid; i < in.size();) {
    auto [c, len] = git::decode_utf8(in.substr(i));
    if (c == 0xFFFD)
      out += "\xEF\xBF\xBD";
    else
      out.append(in.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace workspace
