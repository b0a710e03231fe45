/*
 * Turns bytes into text and back in groups of three bytes and four characters. Both directions
 * rest on one alphabet string: encoding indexes it by 6-bit value, and decoding uses its inverse,
 * built at compile time, where -1 marks a byte outside it. The decoder checks the length and
 * counts the padding first, so the output has its final size before any group is read.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace core {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_values() {
  std::array<int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  return values;
}
constexpr std::array<int8_t, 256> kValues = make_values();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // One leftover byte gives two characters and two "=": "M" becomes "TQ==".
  uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
  if (rest == 2) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
  out += kAlphabet[n >> 18 & 63];
  out += kAlphabet[n >> 12 & 63];
  out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
  out += '=';
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  // Sized once and written by index: screencast frames are hundreds of kilobytes.
  std::string out(text.size() / 4 * 3 - padding, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  char* o = out.data();
  // A padded last group is held back for the code after the loop, since here "=" counts as a bad
  // character.
  const size_t groups = text.size() / 4 - (padding ? 1 : 0);
  for (size_t g = 0; g < groups; ++g, in += 4, o += 3) {
    const int32_t a = kValues[in[0]], b = kValues[in[1]], c = kValues[in[2]], d = kValues[in[3]];
    // A -1 among the four keeps the sign bit set in the OR, so one test covers them all.
    if ((a | b | c | d) < 0) return std::nullopt;
    const uint32_t n = static_cast<uint32_t>(a << 18 | b << 12 | c << 6 | d);
    o[0] = static_cast<char>(n >> 16);
    o[1] = static_cast<char>(n >> 8);
    o[2] = static_cast<char>(n);
  }
  if (padding) {
    const int32_t a = kValues[in[0]], b = kValues[in[1]];
    const int32_t c = padding == 2 ? 0 : kValues[in[2]];
    if ((a | b | c) < 0) return std::nullopt;
    const uint32_t n = static_cast<uint32_t>(a << 18 | b << 12 | c << 6);
    o[0] = static_cast<char>(n >> 16);
    if (padding == 1) o[1] = static_cast<char>(n >> 8);
  }
  return out;
}

}  // namespace core
