#include "terminal/escapes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include <unicode/uchar.h>

#include "core/split.h"
#include "text/utf8.h"

namespace terminal {
namespace {

constexpr char ESC = 0x1b;
constexpr size_t npos = std::string_view::npos;
// Sequences past these limits are dropped whole: the screen model's own limits are 16
// parameters of 31 bits and 16 bytes of intermediates and leaders.
constexpr size_t kParamLimit = 256;
constexpr size_t kParameterCount = 16;
constexpr size_t kDigitLimit = 9;
constexpr size_t kIntermediateLimit = 4;
constexpr size_t kSequenceLimit = 512;  // with the controls inside
constexpr size_t kOscLimit = 4096;
// Stands for bytes that make no character. The screen model is never handed a piece of
// one: across two writes it would join the piece to bytes that come after other text.
constexpr std::string_view kReplacement = "\xef\xbf\xbd";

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

bool is_continuation(unsigned char c) {
  return c >= 0x80 && c < 0xc0;
}

// The bytes of a UTF-8 sequence by its first byte, as the screen model reads them (up to
// the old six-byte forms); 1 for a byte that starts none.
size_t sequence_length(unsigned char lead) {
  if (lead < 0xc0) return 1;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  if (lead < 0xf8) return 4;
  if (lead < 0xfc) return 5;
  if (lead < 0xfe) return 6;
  return 1;
}

// The character of a whole sequence; U+FFFD for an overlong form, a surrogate or a
// noncharacter at the end of the first plane, as the screen model reads them.
char32_t decode(std::string_view bytes) {
  static constexpr char32_t kLeadMask[] = {0, 0, 0x1f, 0x0f, 0x07, 0x03, 0x01};
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  const size_t n = bytes.size();
  char32_t c = static_cast<unsigned char>(bytes[0]) & kLeadMask[n];
  for (size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(bytes[k]) & 0x3f);
  if (c < kSmallest[n] || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff) return 0xfffd;
  return c;
}

// Whether the screen model may take `c` for a combining character: a superset of its
// table (marks, format characters, the conjoining Hangul vowels and finals).
bool is_mark(char32_t c) {
  if (c < 0x300) return c == 0xad;
  if ((c >= 0x1160 && c <= 0x11ff) || (c >= 0xd7b0 && c <= 0xd7ff) || c == 0x200b) return true;
  if (c > 0x10ffff) return false;
  switch (u_charType(UChar32(c))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_FORMAT_CHAR:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Where the bytes of one call go.
struct EscapeFilter::Out {
  std::string_view d;
  Host& host;
  size_t pass;  // bytes of `d` from here on are still to go; npos while they are dropped

  // Passes everything before `end`.
  void flush(size_t end) {
    if (pass == npos || end <= pass) return;
    host.pass(d.substr(pass, end - pass));
    pass = end;
  }
  // Leaves out bytes [from, to).
  void skip(size_t from, size_t to) {
    flush(from);
    pass = to;
  }
  // Puts `bytes` in place of [from, to).
  void replace(size_t from, size_t to, std::string_view bytes) {
    flush(from);
    host.pass(bytes);
    pass = to;
  }
  // Leaves out everything from `from` on, until `resume`.
  void drop_from(size_t from) {
    flush(from);
    pass = npos;
  }
  void resume(size_t at) {
    if (pass == npos) pass = at;
  }
};

void EscapeFilter::feed(std::string_view data, Host& host) {
  // A terminal ignores NUL and DEL; inside a string the screen model reads past its
  // buffer on them.
  std::string cleaned;
  if (std::memchr(data.data(), 0, data.size()) || std::memchr(data.data(), 0x7f, data.size())) {
    cleaned.reserve(data.size());
    for (char c : data)
      if (c != 0 && c != 0x7f) cleaned += c;
    data = cleaned;
  }
  if (held_.empty()) return process(data, host);
  std::string joined = std::move(held_);
  held_.clear();
  joined.append(data);
  process(joined, host);
}

bool EscapeFilter::dropping() const {
  switch (state_) {
    case State::Osc:
    case State::OscEscape:
    case State::Str:
    case State::StrEscape:
      return true;
    case State::Escape:
    case State::EscapeIntermediate:
    case State::Csi:
      return too_long_;
    case State::Ground:
      break;
  }
  return false;
}

void EscapeFilter::process(std::string_view d, Host& host) {
  Out out{d, host, dropping() ? npos : 0};
  size_t seq = npos;  // where the current sequence began, when it began in `d`
  size_t i = 0;
  const size_t n = d.size();
  auto start_escape = [&](size_t at) {
    seq = at;
    state_ = State::Escape;
    intermediates_.clear();
    too_long_ = false;
  };
  while (i < n) {
    if (state_ == State::Ground) {
      i = ground(d, i, out);
      if (i < n) start_escape(i++);
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(d[i++]);
    if (c == 0x18 || c == 0x1a) {  // CAN and SUB abandon any sequence
      state_ = State::Ground;
      out.resume(i);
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
          out.resume(i);
          break;
        }
        // The string ended without its terminator; the ESC (always in this chunk, see
        // the end) starts a new sequence.
        out.resume(i - 2);
        start_escape(i - 2);
        --i;
        break;
      case State::Osc:
        if (c == 0x07) {
          dispatch_osc();
          state_ = State::Ground;
          out.resume(i);
        } else if (c == ESC) {
          state_ = State::OscEscape;
        } else if (osc_.size() < kOscLimit) {
          osc_ += char(c);
        } else {
          too_long_ = true;
        }
        break;
      case State::Str:
        if (c == ESC) state_ = State::StrEscape;
        break;
      case State::Escape:
      case State::EscapeIntermediate:
      case State::Csi:
        if (c == ESC) {
          if (!too_long_) abandon(seq, i - 1, out);
          out.resume(i - 1);
          start_escape(i - 1);
          break;
        }
        if (seq != npos && i - seq > kSequenceLimit) too_long(seq, out);
        if (is_control(c)) {
          // Executed by the screen model inside the sequence; nothing for us.
        } else if (state_ == State::Csi) {
          read_csi_byte(c, seq, i, out);
        } else if (c >= 0x80) {
          // The screen model skips these inside an escape sequence.
        } else if (c == '[') {
          // After intermediates too, as the screen model reads it.
          state_ = State::Csi;
          params_.clear();
          intermediates_.clear();
          separators_ = digits_ = 0;
        } else if (c == ']' || c == 'P' ||
                   (state_ == State::Escape && (c == 'X' || c == '^' || c == '_'))) {
          // The screen model needs none of the strings, and reads some of them wrongly.
          state_ = c == ']' ? State::Osc : State::Str;
          osc_.clear();
          out.drop_from(seq);
        } else if (c >= 0x20 && c <= 0x2f) {
          add_intermediate(c, seq, out);
          state_ = State::EscapeIntermediate;
        } else if (state_ == State::EscapeIntermediate) {
          state_ = State::Ground;
          out.resume(i);
          // A double-width line on a grid of one column is no column wide, and the
          // screen model then moves the cursor out of the grid.
          if (intermediates_ == "#" && (c == '3' || c == '4' || c == '6') && host.size().col < 2 &&
              seq != npos)
            out.skip(seq, i);
        } else {
          state_ = State::Ground;
          on_escape_final(char(c));
        }
        break;
    }
  }
  if (out.pass == npos) {
    // A string's last ESC may begin its terminator: kept back so that it is read whole.
    if (state_ == State::OscEscape || state_ == State::StrEscape) {
      held_.assign(1, ESC);
      state_ = state_ == State::OscEscape ? State::Osc : State::Str;
    }
    return;
  }
  const bool in_sequence =
      state_ == State::Escape || state_ == State::EscapeIntermediate || state_ == State::Csi;
  if (in_sequence && seq != npos) {
    // Keep the unfinished sequence back so it can still be read whole.
    out.flush(seq);
    held_.assign(d.substr(seq));
    state_ = State::Ground;
    return;
  }
  out.flush(n);
}

void EscapeFilter::too_long(size_t seq, Out& out) {
  if (too_long_) return;
  too_long_ = true;
  out.drop_from(seq);
}

// The screen model drops a sequence cut short by an ESC too, but it must not see the
// start of one when the sequence after it is dropped: it would still be inside it. The
// controls in it run all the same.
void EscapeFilter::abandon(size_t from, size_t to, Out& out) {
  if (from == npos || out.pass == npos || from < out.pass) return;
  out.flush(from);
  std::string controls;
  for (char c : out.d.substr(from, to - from))
    if (is_control(static_cast<unsigned char>(c)) && c != ESC && c != 0x18 && c != 0x1a)
      controls += c;
  if (!controls.empty()) out.host.pass(controls);
  out.pass = to;
}

void EscapeFilter::add_intermediate(unsigned char c, size_t seq, Out& out) {
  if (intermediates_.size() < kIntermediateLimit)
    intermediates_ += char(c);
  else
    too_long(seq, out);
}

void EscapeFilter::read_csi_byte(unsigned char c, size_t seq, size_t end, Out& out) {
  if (c >= 0x30 && c <= 0x3f) {
    if (too_long_) return;
    const bool leader = c >= 0x3c && params_.find_first_not_of("<=>?") == npos;
    params_ += char(c);
    digits_ = c <= '9' ? digits_ + 1 : 0;
    if (c == ';' || c == ':') ++separators_;
    // The screen model keeps 16 parameters and no more, and reads numbers into 31 bits.
    if (params_.size() > kParamLimit || separators_ >= kParameterCount || digits_ > kDigitLimit ||
        (leader && params_.size() > kIntermediateLimit)) {
      too_long(seq, out);
    }
  } else if (c >= 0x20 && c <= 0x2f) {
    add_intermediate(c, seq, out);
  } else {
    finish_csi(c, seq, end, out);
  }
}

void EscapeFilter::finish_csi(unsigned char c, size_t seq, size_t end, Out& out) {
  state_ = State::Ground;
  if (too_long_) {
    out.resume(end);
    return;
  }
  if (std::string_view("bcntJ").find(char(c)) != npos) {
    // Replies and the repeat read the grid as it stands at the sequence, and saved lines
    // are erased as they stand at that point.
    out.flush(seq);
  }
  std::string replacement;
  if (dispatch_csi(char(c), replacement, out.host)) {
    out.flush(seq);
    out.host.pass(replacement);
    out.pass = end;
  }
}

size_t EscapeFilter::ground(std::string_view d, size_t i, Out& out) {
  const size_t n = d.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(d[i]);
    if (c == ESC) return i;
    if (char_missing_ > 0) {
      if (c < 0x20) {
        // Controls leave the character's decoding as it is.
        ++i;
      } else if (is_continuation(c)) {
        out.skip(i, i + 1);
        char_bytes_ += char(c);
        ++i;
        if (--char_missing_ == 0) {
          if (admit(decode(char_bytes_))) out.host.pass(char_bytes_);
          char_bytes_.clear();
        }
      } else {
        // Cut short: a replacement character stands for the bytes read.
        out.replace(i, i, kReplacement);
        char_bytes_.clear();
        char_missing_ = 0;
        marks_ = 0;
      }
      continue;
    }
    if (c < 0x80) {
      // Plain text and controls, the bulk of most output, in one run.
      bool printable = false;
      for (; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(d[i]);
        if (b >= 0x80 || b == ESC) break;
        printable |= b >= 0x20;
      }
      if (printable) marks_ = 0;
      continue;
    }
    const size_t length = sequence_length(c);
    if (length == 1) {  // a byte that starts no character
      out.replace(i, i + 1, kReplacement);
      marks_ = 0;
      ++i;
      continue;
    }
    size_t have = 1;
    while (have < length && i + have < n &&
           is_continuation(static_cast<unsigned char>(d[i + have])))
      ++have;
    if (have == length) {
      if (!admit(decode(d.substr(i, length)))) out.skip(i, i + length);
      i += length;
    } else if (i + have < n && static_cast<unsigned char>(d[i + have]) >= 0x20 &&
               d[i + have] != ESC) {
      out.replace(i, i + have, kReplacement);  // cut short by the next character
      marks_ = 0;
      i += have;
    } else {
      out.skip(i, i + have);
      char_bytes_.assign(d.substr(i, have));
      char_missing_ = length - have;
      i += have;
    }
  }
  return n;
}

bool EscapeFilter::admit(char32_t c) {
  // A C1 control written as a character has a negative width to the screen model, which
  // then moves the cursor off the grid.
  if (c >= 0x80 && c <= 0x9f) return false;
  if (is_mark(c)) {
    // The screen model keeps every mark of a cell, and each one costs it the whole list.
    if (marks_ >= kMaxMarks) return false;
    ++marks_;
    return true;
  }
  marks_ = 0;
  return true;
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
    case 'b':
      return prefix == 0 && bound_repeat(params, replacement, host);
    default:
      return false;
  }
}

// The screen model repeats the last character up to the end of the row, but never stops
// when that character has no width: such a repeat is dropped (an empty replacement), and
// a count past the screen's cells is cut to them.
bool EscapeFilter::bound_repeat(std::string_view params, std::string& replacement,
                                Host& host) const {
  if (host.last_char_width() <= 0) return true;
  const GridPos size = host.size();
  const long cells = std::max(1L, long(size.row) * size.col);
  const long count = number(params.substr(0, params.find_first_of(";:")));
  if (count <= cells) return false;
  replacement = "\x1b[" + std::to_string(cells) + "b";
  return true;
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
// and real font selections are dropped. Nearly every SGR needs none of that, so the
// parameters are read in place and a replacement is only built for those that do.
bool EscapeFilter::rewrite_sgr(std::string& replacement) const {
  const std::string_view params = params_;
  size_t at = 0;
  auto next = [&](std::string_view& token) {
    if (at > params.size()) return false;
    size_t end = std::min(params.find(';', at), params.size());
    token = params.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string out;
  auto keep = [&](std::string_view t) {
    if (!out.empty()) out += ';';
    out += t;
  };
  bool changed = false;
  std::string_view t;
  bool have = next(t);
  while (have) {
    int v = t.find(':') == npos ? number(t) : -1;
    if (v == 38 || v == 48 || v == 58) {
      // A colour's arguments are numbers too: they pass untouched.
      keep(t);
      have = next(t);
      const int mode = have ? number(t) : -1;
      for (int args = mode == 5 ? 2 : mode == 2 ? 4 : 0; have && args > 0; --args) {
        keep(t);
        have = next(t);
      }
      continue;
    }
    if (v == 2) {
      keep("11");
    } else if (v == 22) {
      keep("22;10");
    } else if (v < 10 || v > 19) {
      keep(t);
    }
    changed = changed || v == 2 || v == 22 || (v >= 10 && v <= 19);
    have = next(t);
  }
  if (!changed) return false;
  // Nothing left must not become a bare ESC[m, which would reset every attribute.
  replacement = out.empty() ? std::string() : "\x1b[" + out + "m";
  return true;
}

void EscapeFilter::dispatch_osc() {
  if (too_long_) return;
  std::vector<std::string_view> args = core::split(osc_, ";");
  if (args.size() != 2) return;
  if (args[0] == "0" || args[0] == "2") {
    title_ = std::string(text::take_chars(text::to_utf8_lossy(args[1]), kTitleLimit));
  } else if (args[1] == "?" && args[0] == "10") {
    replies_ += "\x1b]10;rgb:d6d6/d6d6/d4d4\x1b\\";
  } else if (args[1] == "?" && args[0] == "11") {
    replies_ += "\x1b]11;rgb:1515/1616/1515\x1b\\";
  }
}

}  // namespace terminal
