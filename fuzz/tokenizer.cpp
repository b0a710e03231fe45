// The line tokenizer of every language on any lines: the spans cover each line in order.
#include "syntax/tokenizer.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::text(data, size);
  // LineState is made anew for each language, so nothing carries over from one to the next.
  for (const syntax::Language& language : syntax::all_languages()) {
    syntax::LineState state;
    std::string_view rest = input;
    while (true) {
      size_t end = std::min(rest.find('\n'), rest.size());
      std::string_view line = rest.substr(0, end);
      syntax::LineHighlight h = syntax::highlight_line(language, line, state);
      // Spans 0-2 and 2-5 cover a five-byte line; an empty line must have none.
      size_t at = 0;
      for (const syntax::HighlightSpan& span : h.spans) {
        fuzz::check(span.start == at && span.end > span.start, "spans leave a gap or overlap");
        at = span.end;
      }
      fuzz::check(at == line.size(), "spans do not cover the line");
      state = h.state;
      // Tested after highlighting, so "a\n" also checks the empty line after its newline.
      if (end == rest.size()) break;
      rest.remove_prefix(end + 1);
    }
  }
  return 0;
}
