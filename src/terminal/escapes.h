// Our own reading of a shell's output, ahead of the screen model. It follows the escape
// sequences as they stream past (split anywhere between chunks) and handles what the
// terminal answers or tracks itself: replies to queries (device attributes, status and
// cursor reports, text-area size, colour queries), the window title, bracketed paste,
// mouse reporting modes and encodings, application cursor keys and keypad. Everything
// else passes on to the screen model unchanged, in order; the few sequences the model
// would read differently are passed in the form it understands (half intensity, the
// plain alternate-screen switch). Replies are only queued, never written to the shell.
// The screen model trusts its input more than a shell's output deserves, so nothing
// reaches it that it reads wrongly: no NUL or DEL, no string sequence (OSC, DCS and the
// like, which it needs none of), no control sequence past its limits, no C1 control
// written as UTF-8, no repeat of a character without width, and no more than
// `kMaxMarks` combining marks in a row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

// A row and column of a grid, both counted from 0.
struct GridPos {
  uint16_t row = 0;
  uint16_t col = 0;
  auto operator<=>(const GridPos&) const = default;
};

// Which mouse events the program wants reported.
enum class MouseMode : uint8_t { Off, Press, PressRelease, ButtonMotion, AnyMotion };
// How mouse reports are written.
enum class MouseEncoding : uint8_t { Default, Utf8, Sgr };

// The input modes a program set.
struct InputModes {
  bool application_cursor = false;
  bool application_keypad = false;
  bool bracketed_paste = false;
  MouseMode mouse_mode = MouseMode::Off;
  MouseEncoding mouse_encoding = MouseEncoding::Default;
};

inline constexpr size_t kTitleLimit = 120;
// Combining marks passed after one base character; a cell shows at most this many.
inline constexpr size_t kMaxMarks = 5;

// Follows the escape sequences of an output stream; see the top of this file.
class EscapeFilter {
 public:
  // Where the bytes go, and what the replies read from.
  class Host {
   public:
    virtual void pass(std::string_view bytes) = 0;
    // Cursor and size of the grid in use, after everything passed so far.
    virtual GridPos cursor() const = 0;
    virtual GridPos size() const = 0;
    // The width of the last character written (0 before the first, or for a combining
    // mark that had nothing to combine with).
    virtual int last_char_width() const = 0;
    // Erase the saved lines (ESC[3J), which the screen model leaves to us.
    virtual void erase_scrollback() = 0;

   protected:
    ~Host() = default;
  };

  void feed(std::string_view data, Host& host);

  // The replies queued since the last call, in the order the queries came.
  std::string take_replies() { return std::move(replies_); }
  const std::string& replies() const { return replies_; }
  const std::string& title() const { return title_; }
  const InputModes& modes() const { return modes_; }

 private:
  enum class State : uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    Csi,
    Osc,
    OscEscape,
    Str,
    StrEscape
  };

  // Where the bytes of one call go: ranges of the chunk pass in order, with bytes left
  // out where a sequence or character is dropped.
  struct Out;

  void process(std::string_view data, Host& host);
  // Reads text from `i` up to the next ESC (returned, or the end).
  size_t ground(std::string_view d, size_t i, Out& out);
  void read_csi_byte(unsigned char c, size_t seq, size_t end, Out& out);
  void add_intermediate(unsigned char c, size_t seq, Out& out);
  void abandon(size_t from, size_t to, Out& out);
  // The sequence that began at `seq` outgrew the limits: it goes nowhere.
  void too_long(size_t seq, Out& out);
  void finish_csi(unsigned char c, size_t seq, size_t end, Out& out);
  // Whether a character that is complete may pass; counts combining marks.
  bool admit(char32_t c);
  void on_escape_final(char c);
  // Returns replacement bytes for the sequence, or nothing to pass it as it came.
  bool dispatch_csi(char final_byte, std::string& replacement, Host& host);
  void dispatch_osc();
  void set_private_modes(bool on, std::string& replacement);
  bool rewrite_sgr(std::string& replacement) const;
  bool bound_repeat(std::string_view params, std::string& replacement, Host& host) const;
  // Whether the bytes of the current sequence go nowhere.
  bool dropping() const;

  State state_ = State::Ground;
  std::string held_;    // an unfinished sequence from the end of the last chunk
  std::string params_;  // CSI parameter bytes
  std::string intermediates_;
  size_t separators_ = 0;  // ";" and ":" in the CSI's parameters
  size_t digits_ = 0;      // digits of its current parameter
  bool too_long_ = false;  // the sequence outgrew our limits: dropped unread
  // A character whose bytes were split by controls, a sequence or the chunk's end: the
  // screen model would join them the same way, so they are held until it is whole.
  std::string char_bytes_;
  size_t char_missing_ = 0;  // continuation bytes still to come
  size_t marks_ = 0;         // combining marks passed since the last base character
  std::string osc_;
  std::string replies_;
  std::string title_;
  InputModes modes_;
};

}  // namespace terminal
