#include "terminal/escapes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "core/split.h"
#include "core/utf8.h"

namespace terminal {
namespace {

constexpr char ESC = 0x1b;
constexpr size_t kParamLimit = 256;
constexpr size_t kOscLimit = 4096;
constexpr size_t npos = std::string_view::npos;

// A parameter's number; an empty parameter is 0, anything else unreadable is -1.
int number(std::string_view s) {
  if (s.empty()) return 0;
  int v = -1;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : -1;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (auto& p : parts) {
    if (!out.empty()) out += ';';
    out += p;
  }
  return out;
}

bool is_control(unsigned char c) {
  return c < 0x20;
}

}  // namespace

void EscapeFilter::feed(std::string_view data, Host& host) {
  if (held_.empty()) return process(data, host);
  std::string joined = std::move(held_);
  held_.clear();
  joined.append(data);
  process(joined, host);
}

void EscapeFilter::process(std::string_view d, Host& host) {
  size_t pass = 0;    // bytes from here on have not gone to the host yet
  size_t seq = npos;  // where the current sequence began, when it began in `d`
  size_t i = 0;
  const size_t n = d.size();
  while (i < n) {
    if (state_ == State::Ground) {
      const void* esc = std::memchr(d.data() + i, ESC, n - i);
      if (!esc) break;
      i = size_t(static_cast<const char*>(esc) - d.data());
      seq = i++;
      state_ = State::Escape;
      intermediates_.clear();
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(d[i++]);
    if (c == 0x18 || c == 0x1a) {  // CAN and SUB abandon any sequence
      state_ = State::Ground;
      continue;
    }
    switch (state_) {
      case State::Ground:
        break;
      case State::OscEscape:
      case State::StrEscape:
        if (c == '\\') {
          if (state_ == State::OscEscape) dispatch_osc();
          state_ = State::Ground;
          break;
        }
        // The string ended without its terminator; the ESC starts a new sequence.
        seq = i >= 2 ? i - 2 : npos;
        state_ = State::Escape;
        intermediates_.clear();
        --i;
        break;
      case State::Osc:
        if (c == 0x07) {
          dispatch_osc();
          state_ = State::Ground;
        } else if (c == ESC) {
          state_ = State::OscEscape;
        } else if (osc_.size() < kOscLimit) {
          osc_ += char(c);
        } else {
          overflow_ = true;
        }
        break;
      case State::Str:
        if (c == ESC) state_ = State::StrEscape;
        break;
      case State::Escape:
      case State::EscapeIntermediate:
      case State::Csi:
        if (c == ESC) {
          seq = i - 1;
          state_ = State::Escape;
          intermediates_.clear();
        } else if (is_control(c) || c == 0x7f) {
          // Executed by the screen model inside the sequence; nothing for us.
        } else if (state_ == State::Escape) {
          if (c == '[') {
            state_ = State::Csi;
            params_.clear();
            overflow_ = false;
          } else if (c == ']') {
            state_ = State::Osc;
            osc_.clear();
            overflow_ = false;
          } else if (c == 'P' || c == 'X' || c == '^' || c == '_') {
            state_ = State::Str;
          } else if (c >= 0x20 && c <= 0x2f) {
            intermediates_ += char(c);
            state_ = State::EscapeIntermediate;
          } else {
            state_ = State::Ground;
            on_escape_final(char(c));
          }
        } else if (state_ == State::EscapeIntermediate) {
          if (c >= 0x30) state_ = State::Ground;
        } else if (c >= 0x30 && c <= 0x3f) {
          if (params_.size() < kParamLimit)
            params_ += char(c);
          else
            overflow_ = true;
        } else if (c >= 0x20 && c <= 0x2f) {
          intermediates_ += char(c);
        } else {
          state_ = State::Ground;
          if (overflow_) break;
          if (c == 'c' || c == 'n' || c == 't' || c == 'J') {
            // Replies read the cursor as it stands right after the query, and saved
            // lines are erased as they stand at that point.
            host.pass(d.substr(pass, i - pass));
            pass = i;
          }
          std::string replacement;
          if (dispatch_csi(char(c), replacement, host) && seq != npos) {
            host.pass(d.substr(pass, seq - pass));
            host.pass(replacement);
            pass = i;
          }
        }
        break;
    }
  }
  const bool in_sequence =
      state_ == State::Escape || state_ == State::EscapeIntermediate || state_ == State::Csi;
  if (in_sequence && seq != npos && !overflow_ && seq >= pass) {
    // Keep the unfinished sequence back so it can still be read whole.
    host.pass(d.substr(pass, seq - pass));
    held_.assign(d.substr(seq));
    state_ = State::Ground;
    return;
  }
  host.pass(d.substr(pass));
}

void EscapeFilter::on_escape_final(char c) {
  if (!intermediates_.empty()) return;
  switch (c) {
    case 'Z':
      replies_ += "\x1b[?1;2c";
      break;
    case 'c':
      modes_ = InputModes{};
      break;
    case '=':
      modes_.application_keypad = true;
      break;
    case '>':
      modes_.application_keypad = false;
      break;
    default:
      break;
  }
}

bool EscapeFilter::dispatch_csi(char final_byte, std::string& replacement, Host& host) {
  char prefix = 0;
  std::string_view params = params_;
  if (!params.empty() && std::strchr("<=>?", params[0])) {
    prefix = params[0];
    params.remove_prefix(1);
  }
  if (final_byte == 'p' && intermediates_ == "!" && prefix == 0) {
    modes_.application_cursor = false;
    modes_.application_keypad = false;
    return false;
  }
  if (!intermediates_.empty()) return false;
  auto cursor_report = [&](const char* lead) {
    GridPos at = host.cursor();
    replies_ += lead + std::to_string(at.row + 1) + ";" + std::to_string(at.col + 1) + "R";
  };
  switch (final_byte) {
    case 'c':
      if (prefix == 0) replies_ += "\x1b[?1;2c";
      if (prefix == '>') replies_ += "\x1b[>0;1;0c";
      return false;
    case 'n':
      if (prefix == 0 && number(params) == 5 && !params.empty()) replies_ += "\x1b[0n";
      if (prefix == 0 && number(params) == 6) cursor_report("\x1b[");
      if (prefix == '?' && number(params) == 6) cursor_report("\x1b[?");
      return false;
    case 't':
      if (prefix == 0 && number(core::split(params, ";")[0]) == 18) {
        GridPos size = host.size();
        replies_ += "\x1b[8;" + std::to_string(size.row) + ";" + std::to_string(size.col) + "t";
      }
      return false;
    case 'J':
      if (prefix == 0 && number(core::split(params, ";")[0]) == 3) host.erase_scrollback();
      return false;
    case 'h':
    case 'l':
      if (prefix != '?') return false;
      set_private_modes(final_byte == 'h', replacement);
      return !replacement.empty();
    case 'm':
      return prefix == 0 && rewrite_sgr(replacement);
    default:
      return false;
  }
}

void EscapeFilter::set_private_modes(bool on, std::string& replacement) {
  auto mouse = [&](MouseMode mode) {
    if (on)
      modes_.mouse_mode = mode;
    else if (modes_.mouse_mode == mode)
      modes_.mouse_mode = MouseMode::Off;
  };
  auto encoding = [&](MouseEncoding e) {
    if (on)
      modes_.mouse_encoding = e;
    else if (modes_.mouse_encoding == e)
      modes_.mouse_encoding = MouseEncoding::Default;
  };
  std::vector<std::string> passed;
  bool rewritten = false;
  for (std::string_view p : core::split(std::string_view(params_).substr(1), ";")) {
    passed.emplace_back(p);
    switch (number(p)) {
      case 1:
        modes_.application_cursor = on;
        break;
      case 9:
        mouse(MouseMode::Press);
        break;
      case 1000:
        mouse(MouseMode::PressRelease);
        break;
      case 1002:
        mouse(MouseMode::ButtonMotion);
        break;
      case 1003:
        mouse(MouseMode::AnyMotion);
        break;
      case 1005:
        encoding(MouseEncoding::Utf8);
        break;
      case 1006:
        encoding(MouseEncoding::Sgr);
        break;
      case 2004:
        modes_.bracketed_paste = on;
        break;
      case 47:
        // The screen model knows the alternate screen by its newer number only.
        passed.back() = "1047";
        rewritten = true;
        break;
      default:
        break;
    }
  }
  if (rewritten) replacement = "\x1b[?" + join(passed) + (on ? "h" : "l");
}

// Half intensity travels to the screen model as the first alternative font, which it
// keeps per cell and nothing else uses: 2 becomes 11, 22 also selects the primary font,
// and real font selections are dropped.
bool EscapeFilter::rewrite_sgr(std::string& replacement) const {
  std::vector<std::string_view> tokens = core::split(params_, ";");
  std::vector<std::string> out;
  bool changed = false;
  for (size_t k = 0; k < tokens.size();) {
    std::string_view t = tokens[k];
    int v = t.find(':') == npos ? number(t) : -1;
    if (v == 38 || v == 48 || v == 58) {
      // A colour's arguments are numbers too: they pass untouched.
      size_t args = 0;
      if (k + 1 < tokens.size()) {
        int mode = number(tokens[k + 1]);
        args = mode == 5 ? 2 : mode == 2 ? 4 : 0;
      }
      size_t end = std::min(tokens.size(), k + 1 + args);
      for (; k < end; ++k) out.emplace_back(tokens[k]);
      continue;
    }
    if (v == 2) {
      out.emplace_back("11");
    } else if (v == 22) {
      out.emplace_back("22;10");
    } else if (v < 10 || v > 19) {
      out.emplace_back(t);
    }
    changed = changed || v == 2 || v == 22 || (v >= 10 && v <= 19);
    ++k;
  }
  if (!changed) return false;
  // Nothing left must not become a bare ESC[m, which would reset every attribute.
  replacement = out.empty() ? std::string() : "\x1b[" + join(out) + "m";
  return true;
}

void EscapeFilter::dispatch_osc() {
  if (overflow_) return;
  std::vector<std::string_view> args = core::split(osc_, ";");
  if (args.size() != 2) return;
  if (args[0] == "0" || args[0] == "2") {
    title_ = std::string(core::take_chars(core::to_utf8_lossy(args[1]), kTitleLimit));
  } else if (args[1] == "?" && args[0] == "10") {
    replies_ += "\x1b]10;rgb:d6d6/d6d6/d4d4\x1b\\";
  } else if (args[1] == "?" && args[0] == "11") {
    replies_ += "\x1b]11;rgb:1515/1616/1515\x1b\\";
  }
}

}  // namespace terminal
