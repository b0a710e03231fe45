// Program output into the terminal's screen, cut into chunks anywhere. Besides feeding
// the screen itself, the escape filter's output goes to a bare screen model through
// copies that sit right before an unreadable page and are made unreadable once written
// (so a read past a chunk or into an old chunk faults), and the glyphs it reports are
// checked against what the filter promises.
#include <sys/mman.h>
#include <unistd.h>

#include <vterm.h>

#include "fuzz_input.h"
#include "terminal/escapes.h"
#include "terminal/screen.h"

namespace {

// One write's bytes at the end of their own pages, with an unreadable page after them.
class GuardedCopy {
 public:
  explicit GuardedCopy(std::string_view bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    data_pages_ = (bytes.size() + page - 1) / page * page;
    length_ = data_pages_ + page;
    void* p = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) fuzz::fail("mmap");
    base_ = static_cast<char*>(p);
    mprotect(base_ + data_pages_, page, PROT_NONE);
    data_ = base_ + data_pages_ - bytes.size();
    std::copy(bytes.begin(), bytes.end(), data_);
  }
  ~GuardedCopy() { munmap(base_, length_); }
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;

  const char* data() const { return data_; }
  void seal() { mprotect(base_, data_pages_, PROT_NONE); }

 private:
  char* base_ = nullptr;
  char* data_ = nullptr;
  size_t data_pages_ = 0;
  size_t length_ = 0;
};

struct Bare final : terminal::EscapeFilter::Host {
  Bare(int rows, int cols) : rows(rows), cols(cols), vt(vterm_new(rows, cols)) {
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(
        vt, [](const char*, size_t, void*) {}, nullptr);
    state = vterm_obtain_state(vt);
    vterm_state_set_callbacks(state, &kCallbacks, this);
    vterm_state_reset(state, 1);
  }
  ~Bare() { vterm_free(vt); }

  void pass(std::string_view bytes) override {
    if (bytes.empty()) return;
    for (char c : bytes) fuzz::check(c != 0 && c != 0x7f, "NUL or DEL reached the screen model");
    auto copy = std::make_unique<GuardedCopy>(bytes);
    vterm_input_write(vt, copy->data(), bytes.size());
    copy->seal();
    // The last write stays mapped but unreadable until the next one is done.
    previous = std::move(copy);
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    fuzz::check(pos.row >= 0 && pos.row < rows && pos.col >= 0 && pos.col <= cols,
                "the cursor left the grid");
  }
  terminal::GridPos cursor() const override {
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    return {uint16_t(std::max(pos.row, 0)), uint16_t(std::max(pos.col, 0))};
  }
  terminal::GridPos size() const override { return {uint16_t(rows), uint16_t(cols)}; }
  int last_char_width() const override { return width; }
  void erase_scrollback() override {}

  static int putglyph(VTermGlyphInfo* info, VTermPos, void* user) {
    Bare& b = *static_cast<Bare*>(user);
    fuzz::check(info->width >= 0 && info->width <= 2, "a glyph of negative or odd width");
    size_t n = 0;
    while (n <= terminal::kMaxMarks + 1 && info->chars[n]) ++n;
    fuzz::check(n <= terminal::kMaxMarks + 1, "too many combining marks reached one glyph");
    b.width = info->width;
    if (++b.glyphs > 1'000'000) fuzz::fail("the screen model put a million glyphs");
    return 1;
  }
  static int handled_rect(VTermRect, void*) { return 1; }
  static int handled_scroll(VTermRect, int, int, void*) { return 1; }
  static int handled_move(VTermRect, VTermRect, void*) { return 1; }
  static int handled_erase(VTermRect, int, void*) { return 1; }
  static int handled(void*) { return 1; }
  static int handled_pen(VTermAttr, VTermValue*, void*) { return 1; }
  static int handled_prop(VTermProp, VTermValue*, void*) { return 1; }
  static int handled_cursor(VTermPos, VTermPos, int, void*) { return 1; }
  static int handled_resize(int, int, VTermPos*, void*) { return 1; }
  static int handled_line(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }
  static constexpr VTermStateCallbacks kCallbacks = {
      putglyph,    handled_cursor, handled_scroll, handled_move,   handled_erase, handled,
      handled_pen, handled_prop,   handled,        handled_resize, handled_line,
  };

  int rows, cols;
  VTerm* vt;
  VTermState* state = nullptr;
  std::unique_ptr<GuardedCopy> previous;
  int width = 0;
  size_t glyphs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int rows = 1 + data[0] % 30, cols = 1 + data[1] % 100;
  std::vector<std::string_view> chunks = fuzz::chunks(fuzz::text(data + 2, size - 2));

  terminal::Screen screen(uint16_t(rows), uint16_t(cols), 20);
  for (std::string_view chunk : chunks) {
    screen.feed(chunk);
    screen.take_replies();
  }
  screen.contents();

  Bare bare(rows, cols);
  terminal::EscapeFilter filter;
  for (std::string_view chunk : chunks) filter.feed(chunk, bare);
  return 0;
}
