#include "workspace/assistant/view_kit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "ai/agent/labels.h"
#include "ai/agent/tool_records.h"
#include "core/decimal.h"
#include "gui/paint_context.h"
#include "text/unicode.h"
#include "ui/theme.h"
#include "workspace/kit.h"

namespace workspace::assistant {

using gui::px;
using gui::rems;
using gui::rgb;

namespace {

// Counts decoded characters rather than bytes, so accented or non-Latin text isn't measured as too
// long. The loop ends only because decode_at gives a length of at least one for each position
// inside the text.
size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t at = 0; at < text.size(); at += text::decode_at(text, at).length) ++n;
  return n;
}

// The estimated width of a model pill whose label has `letters` characters.
float pill_estimate(float letters) {
  // Ten letters give 6.8 * 10 + 22 = 90. From 30 letters on the cap of 220 applies, so a very long
  // name can't demand ever more room.
  return std::min(6.8f * letters + 22.0f, 220.0f);
}

// What the box, its padding and the fixed buttons of the one-row composer take.
constexpr float kComposerChrome = 130;

// Calls that never ran, counted by the word each shows ("skipped", "stopped"), in the
// order each word first comes.
std::vector<std::pair<size_t, std::string>> counts_by_word(
    const std::vector<std::string_view>& texts) {
  std::vector<std::pair<size_t, std::string>> counts;
  for (std::string_view text : texts) {
    // An empty text is counted as if it read "Skipped", so "Stopped", "" and "Skipped" give one
    // "stopped" and two "skipped".
    std::string word = ai::agent::lowercase_start(text.empty() ? "Skipped" : text);
    // A linear search over a vector keeps the words in order of first appearance, which a map
    // keyed by word would lose.
    auto same =
        std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.second == word; });
    if (same == counts.end()) {
      counts.emplace_back(1, std::move(word));
    } else {
      ++same->first;
    }
  }
  return counts;
}

}  // namespace

// ---- pure answers ----

float seconds(gui::Duration d) {
  return std::chrono::duration<float>(d).count();
}

// Opacity-like factor from 0 to 1 that rises fast and then settles: halfway through the 0.17 s
// entry it is already 1 - 0.5^5, about 0.97. Only the upper end of each time ratio is clamped, so
// neither timestamp may lie after now.
float attachment_visibility(const Attachment& a, gui::Instant now) {
  float v = 1 - std::pow(1 - std::min(seconds(now - a.added_at) / 0.17f, 1.0f), 5.0f);
  // The exit factor multiplies the entry value instead of replacing it, so an attachment removed
  // while still appearing fades from where it was. It reaches exactly 0 once 0.13 s have passed.
  if (a.removed_at) v *= std::pow(1 - std::min(seconds(now - *a.removed_at) / 0.13f, 1.0f), 5.0f);
  return v;
}

// Both arguments are in seconds. The result is rounded down to one unit: 90 gives "1m", 13 days
// give "13d" and 14 days give "2w".
std::string format_age(std::uint64_t then, std::uint64_t now) {
  // A time in the future counts as age zero and reads "now"; the unsigned subtraction would
  // otherwise wrap to a huge age.
  const std::uint64_t d = then > now ? 0 : now - then;
  struct Unit {
    std::uint64_t below, divisor;
    const char* suffix;
  };
  // Rows must stay in ascending order of their limit, because the first row whose limit exceeds
  // the age wins. A month is 30 days and a year 365, so 60 days read "2mo" and 364 days "12mo".
  static constexpr Unit kUnits[] = {{3600, 60, "m"},           {86400, 3600, "h"},
                                    {1209600, 86400, "d"},     {5184000, 604800, "w"},
                                    {31536000, 2592000, "mo"}, {UINT64_MAX, 31536000, "y"}};
  if (d < 60) return "now";
  for (const Unit& u : kUnits) {
    if (d < u.below) return std::to_string(d / u.divisor) + u.suffix;
  }
  // Reached only when the age equals UINT64_MAX, since the last row's test is a strict less-than.
  return "now";
}

std::string format_took(float seconds) {
  if (seconds < 60) {
    return core::fixed_decimals(std::nearbyint(seconds), 0) + "s";
  }
  // The cap keeps the conversion to an integer in range for huge or infinite input. From here
  // seconds are truncated, not rounded: 125.9 gives "2m 5s".
  const auto s = static_cast<std::uint64_t>(std::min(seconds, 4294967295.0f));
  return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
}

// Keeps what follows the last slash, so "a/b/c" gives "c" and an id without a slash comes back
// whole. The result is a view into the id, whose storage must outlive it.
std::string_view short_model_name(std::string_view id) {
  const size_t slash = id.rfind('/');
  return slash == std::string_view::npos ? id : id.substr(slash + 1);
}

std::string_view thinking_word(ai::ThinkingLevel level) {
  static constexpr std::string_view kWords[] = {"Auto", "Off", "Minimal", "Low", "Medium", "High"};
  // The enum value is used directly as an index, so the table must list its words in the enum's
  // order and gain an entry with each new level.
  return kWords[static_cast<size_t>(level)];
}

namespace {

ui::icon::IconName icon_of(ai::agent::ToolIcon glyph) {
  using ai::agent::ToolIcon;
  using ui::icon::IconName;
  switch (glyph) {
    case ToolIcon::generic:
      return IconName::wrench;
    case ToolIcon::folder:
      return IconName::folder;
    case ToolIcon::file_text:
      return IconName::file_text;
    case ToolIcon::search:
      return IconName::search;
    case ToolIcon::pencil:
      return IconName::pencil;
    case ToolIcon::trash:
      return IconName::trash;
    case ToolIcon::terminal:
      return IconName::terminal;
    case ToolIcon::globe:
      return IconName::globe;
    case ToolIcon::notes:
      return IconName::notes;
    case ToolIcon::bookmark:
      return IconName::bookmark;
    case ToolIcon::bot:
      return IconName::bot;
    case ToolIcon::alert_triangle:
      return IconName::alert_triangle;
  }
  // Covers a value that matches no enumerator. The switch has no default label, so compilers can
  // still warn when a new enumerator is left out.
  return IconName::wrench;
}

}  // namespace

ui::icon::IconName tool_icon(std::string_view name) {
  // The prefix is tested before the lookup, so such a name gets the puzzle icon whether or not a
  // record exists for it. Other names without a record fall back to the generic wrench.
  if (name.starts_with("mcp__")) return ui::icon::IconName::puzzle;
  const ai::agent::ToolSpec* record = ai::agent::find_tool(name);
  return icon_of(record ? record->icon : ai::agent::ToolIcon::generic);
}

// Narrow means that less than 150 is left beside the fixed parts and the pill of this particular
// model. A ten-letter name estimates at 90, so the limit is 130 + 90 + 150 = 370; with the pill at
// its cap the limit is 500.
bool composer_is_narrow(float width, std::string_view model_id) {
  // Written as a negated comparison so that NaN, as well as zero and negative widths, counts as
  // not narrow.
  if (!(width > 0)) return false;
  const auto n = static_cast<float>(char_count(short_model_name(model_id)));
  return width - kComposerChrome - pill_estimate(n) < 150.0f;
}

bool composer_stacks(float width) {
  // The field needs room for its placeholder and a few words beside it.
  constexpr float kFieldMin = 112;
  // Assumes a five-letter pill, 56 wide, rather than the real name, so switching models never
  // changes whether the composer stacks. The limit is about 130 + 56 + 112 = 298, and a width of
  // zero doesn't stack.
  return width > 0 && width - kComposerChrome - pill_estimate(5) < kFieldMin;
}

std::string model_price_label(std::optional<double> price) {
  if (!price) return "";
  // Zero, negative and NaN prices all end here, while a price that is absent gives an empty label
  // instead.
  if (!(*price > 0)) return "free";
  // From ten upwards cents are dropped by rounding to the nearest whole number, so 12.5 reads
  // "$13/M".
  if (*price >= 10)
    return "$" + std::to_string(static_cast<long long>(std::llround(*price))) + "/M";
  // Zeros are stripped first and the point after them, so 2.50 becomes "2.5" and 3.00 becomes "3".
  // The point stops the loop, which protects zeros in the whole part: 9.999 rounds to "10.00" and
  // ends as "10".
  std::string text = core::fixed_decimals(*price, 2);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return "$" + text + "/M";
}

// Joins up to three kinds of parts with " · ": the thought marker, one phrase per tool group, then
// the counts of calls by state. With a thought, no names, one waiting call and two skipped ones it
// gives "Thought process · 1 waiting · 2 skipped". Nothing to report gives an empty string.
std::string tool_run_summary(bool thought, const std::vector<std::string_view>& names,
                             size_t running, size_t waiting,
                             const std::vector<std::string_view>& not_run) {
  // Counted by group, which the map keeps in the order the summary names them.
  std::map<ai::agent::ToolGroup, size_t> counts;
  for (std::string_view name : names) {
    const ai::agent::ToolSpec* record = ai::agent::find_tool(name);
    // A name without a record is still counted, under the group for other tools, so the phrases
    // together account for each name passed in.
    ++counts[record ? record->group : ai::agent::ToolGroup::other];
  }
  std::string summary = thought ? "Thought process" : "";
  for (const auto& [group, n] : counts) {
    if (!summary.empty()) summary += " · ";
    const ai::agent::CountPhrases phrases = ai::agent::group_phrases(group);
    summary += count_phrase(n, phrases.one, phrases.many);
  }
  std::vector<std::pair<size_t, std::string>> counted = {{running, "running"},
                                                         {waiting, "waiting"}};
  for (auto& count : counts_by_word(not_run)) counted.push_back(std::move(count));
  for (const auto& [n, word] : counted) {
    // Running and waiting are put in the list unconditionally, so zero counts are dropped here,
    // before a separator is added for them.
    if (n == 0) continue;
    if (!summary.empty()) summary += " · ";
    summary += std::to_string(n) + " " + word;
  }
  return summary;
}

std::string count_phrase(std::uint64_t count, std::string_view one, std::string_view many) {
  // The singular phrase is returned untouched, so a '#' in it would stay visible. Zero uses the
  // plural form.
  if (count == 1) return std::string(one);
  std::string out;
  for (char c : many) {
    // Each '#' becomes the number, with no way to escape one: "# files" with 3 gives "3 files".
    if (c == '#') {
      out += std::to_string(count);
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view activity_word(std::uint64_t elapsed_seconds) {
  static constexpr std::string_view kWords[] = {"Working",    "Weaving", "Pondering",  "Tinkering",
                                                "Untangling", "Brewing", "Assembling", "Crafting"};
  // The word changes every 6 seconds and the cycle repeats after 48: second 13 gives index 2,
  // "Pondering", and second 50 is back at "Working".
  return kWords[(elapsed_seconds / 6) % 8];
}

// Only servers still starting are named, and with none the result is empty. Three names read “a”,
// “b” and “c”, with "and" before the last and commas between the others.
std::string servers_waited_for(
    const std::vector<std::pair<std::string, ai::mcp::McpStatus>>& rows) {
  std::vector<std::string> names;
  for (const auto& [name, status] : rows)
    if (status.state == ai::mcp::McpStatus::State::Starting) names.push_back("“" + name + "”");
  if (names.empty()) return {};
  std::string list = names.front();
  for (size_t i = 1; i < names.size(); ++i)
    list += (i + 1 == names.size() ? " and " : ", ") + names[i];
  return std::string(names.size() == 1 ? "Waiting for the MCP server "
                                       : "Waiting for the MCP servers ") +
         list + "…";
}

// ---- text ----

gui::StyledText styled_text(std::string text, std::uint32_t base) {
  using Clock = std::chrono::steady_clock;
  // Set once and shared by all calls, so texts drawn in the same frame are at the same phase of
  // the sweep. The result shows a single instant; the caller has to rebuild it for each frame to
  // see movement.
  static const Clock::time_point start = Clock::now();
  const float t = std::chrono::duration<float>(Clock::now() - start).count();
  const float phase = std::fmod(t, 1.8f);
  const gui::Hsla b = rgb(base);
  const float peak_s = 0.4f * b.s;
  const auto n = static_cast<float>(char_count(text));
  // The centre of the bright band, in characters, travels from -4 to n + 4 over 1.8 s. The band
  // reaches 4 characters to each side, so it enters and leaves beyond the text and the loop has no
  // visible jump.
  const float centre = (n + 8) * (phase / 1.8f) - 4;
  std::vector<gui::StyledText::Highlight> runs;
  size_t i = 0;
  for (size_t at = 0; at < text.size(); ++i) {
    const size_t len = text::decode_at(text, at).length;
    // Brightness falls off linearly over 4 characters and is then smoothed. With 8 characters and
    // phase 0.9 the centre is 4: character 4 gets weight 1, and character 2 has x = 0.5 and weight
    // 0.5.
    const float x = std::max(1 - 0.25f * std::fabs(static_cast<float>(i) - centre), 0.0f);
    const float w = x * x * (3 - 2 * x);
    gui::TextStyleRefinement style;
    // Blends from the base colour towards 40% of its saturation and a lightness of 0.97, keeping
    // the hue.
    style.color = gui::hsla(b.h, b.s + (peak_s - b.s) * w, b.l + (0.97f - b.l) * w, 1);
    // Highlight ranges are byte offsets, while the band is measured in characters; hence the
    // separate counters at and i.
    runs.push_back({at, at + len, style});
    at += len;
  }
  return gui::text(std::move(text)).with_highlights(std::move(runs));
}

// ---- hover styles ----

gui::Div hover_icon_button(gui::Div el) {
  return std::move(el).hover(
      [](gui::StyleRefinement& s) { s.bg(ui::theme::wash).text_color(rgb(ui::theme::text)); });
}

gui::Div hover_menu_item(gui::Div el) {
  return std::move(el).hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash); });
}

gui::Div hover_subtle_bg(gui::Div el) {
  return std::move(el).hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash_faint); });
}

// The colour is captured by value because the hover callback runs after this function has
// returned.
gui::Div hover_composer_control(gui::Div el, gui::Hsla ground) {
  return std::move(el).hover([ground](gui::StyleRefinement& s) { s.bg(ground); });
}

// ---- builders ----

gui::Div icon_label_button(gui::ElementId id, ui::icon::IconName glyph, std::string label) {
  // No click handler is attached here; the caller adds one to the returned element.
  return hover_icon_button(
      gui::div()
          .id(std::move(id))
          .h(rems(1.25f))
          .px(rems(0.375f))
          .flex()
          .flex_row()
          .items_center()
          .flex_none()
          .gap(rems(0.25f))
          .rounded(rems(0.3125f))
          .cursor_pointer()
          .text_size(rems(0.65625f))
          .text_color(rgb(ui::theme::muted))
          .child(ui::icon::icon(glyph, 0.6875f, ui::uikit::opaque(ui::theme::muted)))
          .child(gui::SharedString(std::move(label))));
}

gui::Div choice_pill(gui::ElementId id, std::string label, bool selected, std::uint32_t accent) {
  gui::Div pill = gui::div()
                      .id(std::move(id))
                      .h(rems(1.625f))
                      .px(px(10))
                      .flex()
                      .items_center()
                      .flex_none()
                      .rounded(rems(0.375f))
                      .border(px(1))
                      .cursor_pointer()
                      .text_size(rems(0.75f))
                      .child(gui::SharedString(std::move(label)));
  // Both states keep the 1 px border and differ only in colours, so selecting a pill doesn't shift
  // its neighbours. Only an unselected pill gets the hover highlight.
  if (selected) {
    return std::move(pill)
        .bg(rgb(accent).with_alpha(0.16f))
        .border_color(rgb(accent).with_alpha(0.45f))
        .text_color(rgb(ui::theme::text));
  }
  return style::hover_highlight(
      std::move(pill).border_color(ui::theme::wash).text_color(rgb(ui::theme::text_dim)));
}

gui::Div input_field(ui::icon::IconName glyph, gui::AnyElement child) {
  return gui::div()
      .h(rems(2.125f))
      .px(rems(0.625f))
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.5f))
      .border(px(1))
      .border_color(rgb(ui::theme::note_border))
      .rounded(rems(0.5f))
      .bg(rgb(ui::theme::note_bg))
      .text_size(rems(0.78125f))
      .child(ui::icon::icon(glyph, 0.8125f, ui::uikit::opaque(ui::theme::muted)))
      .child(gui::div().flex_1().min_w(px(0)).child(std::move(child)));
}

gui::Div status_note(std::uint32_t color, std::string text) {
  // The colour also selects the icon: success shows a check, muted a refresh sign, and any other
  // colour the alert circle. A new neutral colour would therefore look like an alert unless it is
  // added here.
  ui::icon::IconName glyph = color == ui::theme::success ? ui::icon::IconName::check
                             : color == ui::theme::muted ? ui::icon::IconName::refresh
                                                         : ui::icon::IconName::alert_circle;
  return gui::div()
      .flex()
      .flex_row()
      .items_start()
      .gap(rems(0.375f))
      .text_size(rems(0.71875f))
      .line_height(rems(1))
      .text_color(rgb(color))
      .child(gui::div()
                 .flex_none()
                 .pt(rems(0.125f))
                 .child(ui::icon::icon(glyph, 0.75f, ui::uikit::opaque(color))))
      .child(gui::div().flex_1().min_w(px(0)).child(gui::SharedString(std::move(text))));
}

gui::Div setting_row(std::string title, std::string description, gui::AnyElement control) {
  return gui::div()
      .flex()
      .flex_col()
      .gap(rems(0.375f))
      .child(gui::div()
                 .text_size(rems(0.71875f))
                 .text_color(rgb(ui::theme::label))
                 .child(gui::SharedString(std::move(title))))
      .child(std::move(control))
      .child(gui::div()
                 .text_size(rems(0.71875f))
                 .line_height(rems(1.0625f))
                 .text_color(rgb(ui::theme::muted))
                 .child(gui::SharedString(std::move(description))));
}

gui::AnyElement todo_rows(const std::vector<ai::agent::Todo>& todos, bool animated) {
  using ai::agent::TodoStatus;
  gui::Div column = gui::div()
                        .flex()
                        .flex_col()
                        .gap(rems(0.1875f))
                        .text_size(rems(0.75f))
                        .line_height(rems(1.125f));
  for (const ai::agent::Todo& todo : todos) {
    // The marker box has the same width for each status, which keeps the texts aligned. Its height
    // equals the line height, so the marker is centred on the first line even when the text wraps.
    gui::Div marker = gui::div()
                          .w(rems(0.75f))
                          .h(rems(1.125f))
                          .flex_none()
                          .flex()
                          .items_center()
                          .justify_center();
    gui::Div text = gui::div().flex_1().min_w(px(0));
    if (todo.status == TodoStatus::Pending) {
      marker.child(gui::div()
                       .size(rems(0.5f))
                       .rounded_full()
                       .border(px(1))
                       .border_color(ui::theme::wash_glare));
      text.text_color(rgb(ui::theme::text_secondary)).child(gui::SharedString(todo.content));
    } else if (todo.status == TodoStatus::InProgress) {
      marker.child(gui::div().size(rems(0.4375f)).rounded_full().bg(rgb(ui::theme::accent)));
      // Only rows in progress react to the animated flag; the plain branch gives the same base
      // colour without the sweep.
      if (animated) {
        text.child(styled_text(todo.content, ui::theme::text));
      } else {
        text.text_color(rgb(ui::theme::text)).child(gui::SharedString(todo.content));
      }
    } else {
      // Any status other than pending or in progress lands here and is shown as finished, with a
      // check and struck-through text.
      marker.child(ui::icon::icon(ui::icon::IconName::check, 0.6875f,
                                  ui::uikit::opaque(ui::theme::success)));
      text.text_color(rgb(ui::theme::faint)).line_through().child(gui::SharedString(todo.content));
    }
    column.child(gui::div()
                     .flex()
                     .flex_row()
                     .gap(rems(0.5f))
                     .child(std::move(marker))
                     .child(std::move(text)));
  }
  return std::move(column);
}

gui::Div shrinking_text(std::string text) {
  return gui::div().min_w(px(0)).overflow_hidden().truncate().child(
      gui::SharedString(std::move(text)));
}

gui::Div one_line(std::string text, float line_height) {
  return workspace::truncated_text(std::move(text), line_height);
}

// The size is in sixteenths of a rem, so 48 gives 3 rem and the chip scales with the root font
// size. The picture fills the square and is cropped rather than distorted.
gui::Div attachment_chip(gui::ElementId id, const ChatImage& image, float size) {
  return gui::div()
      .id(std::move(id))
      .size(rems(size / 16))
      .flex_none()
      .rounded(rems(0.5625f))
      .overflow_hidden()
      .border(px(1))
      .border_color(ui::theme::chip_edge)
      .bg(rgb(ui::theme::inset))
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) { s.border_color(ui::theme::chip_edge_hover); })
      .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                gui::App&) { w.prevent_default(); })
      .child(gui::img(gui::ImageSource{{}, nullptr, image.image})
                 .size_full()
                 .object_fit(gui::ObjectFit::Cover));
}

// Reports the bounds of its parent by laying an invisible canvas over it, out of the normal flow
// so that siblings don't move. The bounds arrive only after the element tree is built, so whatever
// store captures must live until then.
gui::AnyElement probe(std::function<void(gui::Bounds, gui::Window&)> store) {
  return gui::canvas(
             [store = std::move(store)](gui::Bounds b, gui::PaintContext& cx, gui::App&) {
               store(b, cx.window());
               return std::any();
             },
             [](gui::Bounds, std::any&, gui::PaintContext&, gui::App&) {})
      .absolute()
      .top(px(0))
      .left(px(0))
      .size_full();
}

}  // namespace workspace::assistant
