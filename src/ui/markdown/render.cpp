/*
 * Turns a parsed block tree into GUI elements by recursive descent. `render` owns one counter and
 * passes it by reference through `render_block` and `render_list_item`, so blocks are numbered in
 * document order, parents before children, and those numbers end up in the element ids. The fade
 * count travels the same path but goes only to the last child at each level, until `render_text`
 * or `code_block` hands it to `fade_tail`. Text is described by runs whose byte lengths follow
 * each other from the start of the string, so code that builds or splits runs must keep their
 * lengths in step with the text.
 */
#include "ui/markdown/render.h"

#include <cmath>
#include <type_traits>

#include "settings/fonts.h"
#include "syntax/styled_runs.h"
#include "syntax/tokenizer.h"
#include "ui/markdown/link_text.h"
#include "ui/theme.h"
#include "ui/web_link.h"

namespace ui::markdown {
namespace {

// k x fs as a rem length, so it follows the window's rem size.
gui::Length fs(const MarkdownStyle& style, float k) {
  // Lengths are worked out on a base of 16 px per rem: with a 13 px font, k = 0.6 gives 0.6 x 13 /
  // 16 = 0.4875 rem.
  return gui::rems(k * style.font_size / 16);
}

std::string id_of(const MarkdownStyle& style, std::string_view kind, std::size_t block) {
  return block_id(style.id_prefix, kind, block);
}

gui::Font code_font() {
  return gui::Font{settings::code_font(), 400, gui::FontStyle::Normal};
}

bool is_lead_byte(char c) {
  // UTF-8 continuation bytes have 10 as their top two bits; counting the bytes that do not match
  // counts characters without decoding them.
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The length in bytes of the character that starts at `at`, found by scanning to the next lead
// byte or the end of the text. The result is at least 1, so a loop that steps by it moves forward
// even over malformed bytes.
std::size_t char_len(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && !is_lead_byte(text[end])) ++end;
  return end - at;
}

// `b` runs from near 1 (oldest, almost the final colour) to near 0 (newest). The hue is the
// accent's at once, while saturation and lightness move at most 55% of the way, and the opacity
// falls with b^0.7. At b = 1/3 the shift is about 0.37 and the opacity about 0.46 of the original.
gui::Hsla faded(gui::Hsla color, gui::Hsla accent, float b) {
  const float toward = (1 - b) * 0.55f;
  return {accent.h, color.s + (accent.s - color.s) * toward,
          color.l + (accent.l - color.l) * toward, color.a * std::pow(b, 0.7f)};
}

// The fade count each of `count` inner blocks gets: all of it for the last.
std::uint64_t fade_for(std::size_t index, std::size_t count, std::uint64_t fade) {
  // When the last block holds fewer characters than the fade count, the rest is not carried back
  // to the block before it.
  return index + 1 == count ? fade : 0;
}

// Builds the header and the body separately and joins them in one frame. Colours come from
// highlighting line by line, after which `fade_tail` recolours the end of the same runs.
gui::AnyElement code_block(const block::Code& code, const MarkdownStyle& style,
                           const CodeActions& code_actions, std::size_t n, std::uint64_t fade) {
  // The action receives the block's own code, not the single space that stands in for an empty
  // block below.
  std::optional<gui::AnyElement> action = code_actions ? code_actions(n, code.code) : std::nullopt;
  const syntax::Language& language = code_language(code.lang);
  const gui::Font font = code_font();
  // An empty block is drawn as one space, with one matching run of length 1, so the body still has
  // a character to lay out.
  std::string text = code.code.empty() ? std::string(" ") : code.code;
  std::vector<gui::TextRun> runs;
  auto add_run = [&](std::size_t len, std::uint32_t color) {
    gui::TextRun run;
    run.len = len;
    run.font = font;
    run.color = gui::rgb(color);
    runs.push_back(run);
  };
  if (code.code.empty()) {
    add_run(1, ui::theme::text);
  } else {
    syntax::LineState state = syntax::LineState::normal();
    std::string_view rest = code.code;
    // The tokenizer state is carried from line to line, so a construct that spans lines keeps its
    // colour. Each line feed lies outside the highlighted line and gets a one-byte run of its own;
    // without it every later run would sit one byte too early. Code ending in a line feed goes
    // round once more with an empty last line.
    for (;;) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      syntax::LineHighlight highlight = syntax::highlight_line(language, line, state);
      for (const syntax::HighlightSpan& span : highlight.spans) {
        add_run(span.end - span.start, syntax::token_color(span.kind));
      }
      state = highlight.state;
      if (end == std::string_view::npos) break;
      add_run(1, ui::theme::text);
      rest.remove_prefix(end + 1);
    }
  }
  runs = fade_tail(text, runs, fade);
  // Built from the block number, so it stays the same across redraws while the blocks before it
  // are unchanged; it names both the selectable text and the body around it.
  const std::string body_id = id_of(style, "code", n);
  gui::AnyElement body_text =
      style.selection
          ? gui::AnyElement(
                text_element(*style.selection, body_id, text).with_runs(runs).in_group(style.group))
          : gui::AnyElement(gui::StyledText(text).with_runs(runs));
  gui::Div header = gui::div()
                        .h(gui::rems(1.625f))
                        .px(gui::rems(0.625f))
                        .flex_row()
                        .items_center()
                        .justify_between()
                        .border_b(gui::px(1))
                        .border_color(ui::theme::wash)
                        .text_size(gui::rems(0.6875f))
                        .text_color(gui::rgb(ui::theme::label))
                        .child(gui::text(code.lang.empty() ? std::string("code") : code.lang));
  if (action) header.child(std::move(*action));
  gui::Div body = gui::div()
                      .id(gui::ElementId(body_id))
                      .py(gui::rems(0.5f))
                      .px(gui::rems(0.625f))
                      .text_size(gui::rems(0.75f))
                      .line_height(gui::rems(1.125f));
  // Scrolling needs unbroken lines, so both settings go together; leaving both out lets the lines
  // wrap.
  if (!style.wrap_code) body.overflow_x_scroll().whitespace_nowrap();
  return gui::div()
      .rounded(gui::rems(0.5f))
      .border(gui::px(1))
      .border_color(ui::theme::wash)
      .bg(gui::rgb(ui::theme::inset))
      .overflow_hidden()
      .child(std::move(header))
      .child(std::move(body).child(std::move(body_text)));
}

}  // namespace

gui::AnyElement render(const std::vector<Block>& blocks, const MarkdownStyle& style,
                       gui::Window& window, const CodeActions& code_actions) {
  const gui::TextStyle& text_style = window.text_style();
  const gui::Font base{text_style.font_family, text_style.font_weight, text_style.font_style};
  // Starts at 0 and is raised before use, so the first block is number 1.
  std::size_t counter = 0;
  gui::Div column = gui::div().flex_col().gap(fs(style, 0.6f));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    column.child(render_block(blocks[i], style, base, code_actions, counter,
                              fade_for(i, blocks.size(), style.fade_chars)));
  }
  return column;
}

gui::AnyElement render_block(const Block& block, const MarkdownStyle& style,
                             const gui::Font& base_font, const CodeActions& code_actions,
                             std::size_t& counter, std::uint64_t fade) {
  // Copied before the children are visited, because they advance the shared counter. For a
  // paragraph followed by a list whose first item is a paragraph, the numbers are 1, 2 and 3.
  const std::size_t n = ++counter;
  // The visitor names its return type because the branches return different element types, and the
  // block is cast to its variant base for the visit.
  return std::visit(
      [&](const auto& b) -> gui::AnyElement {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, block::Paragraph>) {
          return render_text(b.spans, style, base_font, style.font_size, false, n, fade);
        } else if constexpr (std::is_same_v<B, block::Heading>) {
          // Levels 4 to 6 keep the body size and differ from a paragraph by weight and top margin.
          // A level 2 heading in a 13 px style is drawn at 15.6 px.
          const float scale = b.level == 1 ? 1.35f : b.level == 2 ? 1.2f : b.level == 3 ? 1.1f : 1;
          return gui::div()
              .mt(fs(style, 0.3f))
              .child(
                  render_text(b.spans, style, base_font, style.font_size * scale, true, n, fade));
        } else if constexpr (std::is_same_v<B, block::Code>) {
          return code_block(b, style, code_actions, n, fade);
        } else if constexpr (std::is_same_v<B, block::List>) {
          gui::Div list = gui::div().flex_col().gap(fs(style, 0.3f));
          for (std::size_t i = 0; i < b.items.size(); ++i) {
            list.child(render_list_item(b.items[i], static_cast<std::uint32_t>(i), b.ordered,
                                        b.start, style, base_font, code_actions, counter,
                                        fade_for(i, b.items.size(), fade)));
          }
          return list;
        } else if constexpr (std::is_same_v<B, block::Quote>) {
          gui::Div quote = gui::div()
                               .flex_col()
                               .gap(fs(style, 0.4f))
                               .border_l(gui::px(2))
                               .border_color(ui::theme::wash_vivid)
                               .pl(fs(style, 0.8f));
          for (std::size_t i = 0; i < b.blocks.size(); ++i) {
            quote.child(render_block(b.blocks[i], style, base_font, code_actions, counter,
                                     fade_for(i, b.blocks.size(), fade)));
          }
          return quote;
        } else {
          // The only alternative left here is the rule; a new block type would also land in this
          // branch unless it gets one of its own.
          return gui::div().w_full().h(gui::px(1)).my(gui::rems(0.25f)).bg(ui::theme::wash_strong);
        }
      },
      static_cast<const Block::variant&>(block));
}

// Flattens the nested spans into one string with style segments and links, then makes one run for
// each segment. The links go to the selectable element when there is a selection, to `LinkText`
// when there are links but no selection, and otherwise plain styled text is enough.
gui::AnyElement render_text(const std::vector<Span>& spans, const MarkdownStyle& style,
                            const gui::Font& base_font, float text_size, bool heading,
                            std::size_t block, std::uint64_t fade) {
  FlatText flat;
  flatten_spans(spans, {}, flat);
  // Text without characters yields an empty element, which still takes its place in the parent's
  // column.
  if (flat.text.empty()) return gui::div();
  const gui::Font code = code_font();
  std::vector<gui::TextRun> runs;
  runs.reserve(flat.segments.size());
  for (const StyleSegment& segment : flat.segments) {
    runs.push_back(segment_run(segment, code, base_font, heading, style));
  }
  runs = fade_tail(flat.text, runs, fade);
  gui::AnyElement text;
  if (style.selection) {
    text = text_element(*style.selection, id_of(style, "text", block), flat.text)
               .with_runs(std::move(runs))
               .with_links(std::move(flat.links))
               .in_group(style.group);
  } else if (flat.links.empty()) {
    text = gui::StyledText(flat.text).with_runs(std::move(runs));
  } else {
    text = LinkText(id_of(style, "link", block), flat.text, std::move(runs), std::move(flat.links));
  }
  return gui::div()
      .text_size(gui::rems(text_size / 16))
      .line_height(gui::rems(1.55f * text_size / 16))
      .child(std::move(text));
}

gui::AnyElement render_list_item(const std::vector<Block>& item, std::uint32_t index, bool ordered,
                                 std::uint32_t start, const MarkdownStyle& style,
                                 const gui::Font& base_font, const CodeActions& code_actions,
                                 std::size_t& counter, std::uint64_t fade) {
  // The sum is unsigned 32-bit and wraps instead of overflowing. With `start` 3, the item at index
  // 2 is marked "5.".
  const std::string marker =
      ordered ? std::to_string(static_cast<std::uint32_t>(start + index)) + "." : "\u2022";
  // A zero basis and zero minimum width let the content take the space left by the marker and
  // shrink below its natural width, so long text wraps inside the row.
  gui::Div content = gui::div()
                         .flex_grow()
                         .flex_shrink()
                         .flex_basis(gui::relative(0))
                         .min_w(gui::px(0))
                         .flex_col()
                         .gap(fs(style, 0.35f));
  for (std::size_t i = 0; i < item.size(); ++i) {
    content.child(render_block(item[i], style, base_font, code_actions, counter,
                               fade_for(i, item.size(), fade)));
  }
  // The marker uses the same 1.55 line height as `render_text`, which lines it up with the first
  // line of a paragraph in the item.
  return gui::div()
      .flex_row()
      .gap(fs(style, 0.5f))
      .child(gui::div()
                 .flex_none()
                 .min_w(fs(style, 1.1f))
                 .text_color(gui::rgb(style.muted_color))
                 .text_size(fs(style, 1))
                 .line_height(fs(style, 1.55f))
                 .child(gui::text(marker)))
      .child(std::move(content));
}

// Later tests override earlier ones: bold in a heading gets 700 rather than 600, and a link's
// colour wins over the code colour, though linked code keeps its code font and background.
gui::TextRun segment_run(const StyleSegment& segment, const gui::Font& code_font,
                         const gui::Font& base_font, bool heading, const MarkdownStyle& style) {
  gui::TextRun run;
  run.len = segment.end - segment.start;
  run.font = segment.code ? code_font : base_font;
  if (heading) run.font.weight = 600;
  if (segment.bold) run.font.weight = 700;
  if (segment.italic) run.font.style = gui::FontStyle::Italic;
  run.color = gui::rgb(segment.link   ? ui::theme::link
                       : segment.code ? ui::theme::code
                                      : style.text_color);
  if (segment.code) run.background = ui::theme::wash;
  if (segment.link) run.underline = gui::UnderlineStyle{gui::rgb(ui::theme::link), 1, false};
  run.strikethrough = segment.strike;
  return run;
}

std::vector<gui::TextRun> fade_tail(std::string_view text, const std::vector<gui::TextRun>& runs,
                                    std::uint64_t fade) {
  std::size_t chars = 0;
  for (char c : text) chars += is_lead_byte(c);
  // Limited to the characters present, so `chars - a` below cannot wrap; a fade longer than the
  // text covers all of it.
  const std::size_t a = static_cast<std::size_t>(std::min<std::uint64_t>(fade, chars));
  if (a == 0) return runs;
  // The byte offset of character chars - a.
  std::size_t u = 0;
  for (std::size_t seen = 0; u < text.size(); ++u) {
    if (is_lead_byte(text[u]) && seen++ == chars - a) break;
  }
  const gui::Hsla accent = gui::rgb(ui::theme::accent);
  std::vector<gui::TextRun> out;
  out.reserve(runs.size() + a);
  std::size_t p = 0;
  std::size_t remaining = a;  // characters from the current one to the end
  for (const gui::TextRun& run : runs) {
    const std::size_t q = p + run.len;
    if (q <= u) {
      out.push_back(run);
      p = q;
      continue;
    }
    // A run that straddles the start of the fade keeps its unfaded head as a shortened copy; the
    // loop below splits the remainder.
    if (p < u) {
      out.push_back(run);
      out.back().len = u - p;
    }
    // Starts at the later of the run's start and the fade's start. The length is capped at the
    // run's end, so the pieces of one run never reach into the next.
    for (std::size_t at = std::max(p, u); at < q && at < text.size(); at += char_len(text, at)) {
      gui::TextRun one = run;
      one.len = std::min(char_len(text, at), q - at);
      // Dividing by a + 1 keeps `b` strictly between 0 and 1: for a = 2 the two characters get 2/3
      // and 1/3, so even the newest keeps some opacity.
      const float b = static_cast<float>(remaining) / static_cast<float>(a + 1);
      one.color = faded(run.color, accent, b);
      out.push_back(one);
      --remaining;
    }
    p = q;
  }
  return out;
}

ui::selectable::SelectableText text_element(const ui::selectable::TextSelection& selection,
                                            std::string id, gui::SharedString text) {
  return ui::selectable::SelectableText(std::move(id), std::move(text), selection);
}

void open_link(gui::App& app, std::string_view url) {
  ui::open_web_link(app, url);
}

}  // namespace ui::markdown
