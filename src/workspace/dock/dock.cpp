/*
 * Keeps the list of docked panels, reads and writes it as text, and works out the sizes shown on
 * screen. The text has one line per panel with kind, side, width and height, and the order of the
 * lines is the order of the list. Reading is all or nothing: read_layout either returns a list
 * with all four kinds or rejects the text, and the callers then use the default. The other
 * functions build on that completeness, above all entry, which does not check for a missing kind.
 * Stored sizes are the user's wishes; fit_panels returns scaled copies and leaves them as they
 * are.
 */
#include "workspace/dock/dock.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/dirs.h"
#include "platform/fs.h"

namespace workspace::dock {

namespace fs = std::filesystem;

namespace {

// The position of a word is the numeric value of its PanelKind, in both directions, so this order
// and that of kPanelTitles must follow the enum.
constexpr std::array<std::string_view, 4> kPanelWords = {"workspace", "assistant", "image",
                                                         "terminal"};
constexpr std::array<std::string_view, 4> kPanelTitles = {"Workspace", "Assistant", "Image",
                                                          "Terminal"};
constexpr std::array<std::string_view, 4> kSideWords = {"left", "right", "top", "bottom"};
// An older layout named the workspace panel's rail this way; it is 44 units wide.
constexpr std::string_view kRailWord = "navigation";
constexpr float kRailWidth = 44;

template <class E>
std::optional<E> from_word(const std::array<std::string_view, 4>& words, std::string_view w) {
  // The match is exact, so "Left" is not read as "left".
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] == w) return static_cast<E>(i);
  return std::nullopt;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  // The line feed is missing from this set because read_layout has already split the text at it.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !space(line[i])) ++i;
    // False after trailing blanks, which would otherwise add an empty fifth field and get the line
    // rejected.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Decimal text with an optional sign, fraction and exponent; nothing infinite or NaN.
std::optional<float> read_number(std::string_view text) {
  // std::from_chars takes no leading plus, so one is removed by hand; the next check turns down
  // "+" alone and "++5".
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  float value = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The number must use up the whole field: "300px" stops at the "p" and is rejected.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string write_number(float value) {
  // Without a precision, to_chars writes the shortest digits that read back as the same float, so
  // 312.5 is stored as "312.5" and survives saving and loading unchanged.
  std::array<char, 64> buf{};
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf.data(), end);
}

DockedPanel default_entry(PanelKind kind) {
  for (const DockedPanel& d : default_dock_layout())
    if (d.kind == kind) return d;
  return {};
}

// Completes a layout read from the file with the kinds it lacks.
void complete(std::vector<DockedPanel>& layout) {
  auto has = [&](PanelKind k) { return DockLayout::find(layout, k) != nullptr; };
  // The assistant has to come first: the image is placed next to it, and the lookup below is
  // dereferenced without a check.
  if (!has(PanelKind::Assistant)) layout.push_back(default_entry(PanelKind::Assistant));
  if (!has(PanelKind::Image)) {
    DockedPanel image = default_entry(PanelKind::Image);
    auto at = std::find_if(layout.begin(), layout.end(),
                           [](const DockedPanel& d) { return d.kind == PanelKind::Assistant; });
    image.side = at->side;
    // With the assistant on the right, [workspace, assistant] becomes [workspace, image,
    // assistant]; with it on the left, the image follows it.
    const bool after = at->side == DockSide::Left || at->side == DockSide::Top;
    layout.insert(after ? at + 1 : at, image);
  }
  if (!has(PanelKind::Terminal)) layout.push_back(default_entry(PanelKind::Terminal));
}

// The layout `text` holds; none when the reader rejects it.
std::optional<std::vector<DockedPanel>> read_layout(std::string_view text) {
  std::vector<DockedPanel> layout;
  bool migrate = false;
  // The line feed that ends the last line starts no line of its own.
  if (text.ends_with('\n')) text.remove_suffix(1);
  for (;;) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    const std::vector<std::string_view> f = fields_of(line);
    // A blank line has no fields and rejects the whole text, and so does an empty file, which
    // counts as one blank line.
    if (f.size() != 4) return std::nullopt;
    // Only the first word of a rail line matters; its side and sizes are not checked, and it adds
    // no panel.
    if (f[0] == kRailWord) {
      migrate = true;
    } else {
      auto kind = from_word<PanelKind>(kPanelWords, f[0]);
      // A second line for the same kind rejects the text, so each kind has one entry at most.
      if (!kind || DockLayout::find(layout, *kind)) return std::nullopt;
      auto side = from_word<DockSide>(kSideWords, f[1]);
      auto width = read_number(f[2]);
      auto height = read_number(f[3]);
      if (!side || !width || !height) return std::nullopt;
      // Sizes out of range are pulled in, not rejected: "terminal bottom 100 900" becomes 420 wide
      // and 800 high.
      layout.push_back({*kind, *side,
                        std::clamp(*width, DockLayout::min_width(*kind), DockLayout::kMaxSize),
                        std::clamp(*height, DockLayout::kMinHeight, DockLayout::kMaxSize)});
    }
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  // The workspace panel is the one kind that complete does not supply, so a text without it is
  // refused.
  if (!DockLayout::find(layout, PanelKind::Workspace)) return std::nullopt;
  complete(layout);
  if (migrate) {
    DockedPanel& w = DockLayout::entry(layout, PanelKind::Workspace);
    // Done after the loop because the rail's line may stand before the workspace's. A width of 264
    // becomes 308, while 780 stops at 800.
    w.width = std::min(w.width + kRailWidth, DockLayout::kMaxSize);
  }
  return layout;
}

}  // namespace

std::string_view panel_word(PanelKind kind) {
  return kPanelWords[static_cast<size_t>(kind)];
}

std::string_view panel_title(PanelKind kind) {
  return kPanelTitles[static_cast<size_t>(kind)];
}

std::string_view side_word(DockSide side) {
  return kSideWords[static_cast<size_t>(side)];
}

bool PanelVisibility::of(PanelKind kind) const {
  switch (kind) {
    case PanelKind::Workspace:
      return workspace;
    case PanelKind::Assistant:
      return assistant;
    case PanelKind::Image:
      return image;
    case PanelKind::Terminal:
      return terminal;
  }
  return false;
}

float DockLayout::default_width(PanelKind kind) {
  return default_entry(kind).width;
}

float DockLayout::default_height(PanelKind kind) {
  return kind == PanelKind::Terminal ? 280 : 320;
}

float DockLayout::min_width(PanelKind kind) {
  switch (kind) {
    case PanelKind::Workspace:
      return 264;
    case PanelKind::Assistant:
      return 340;
    case PanelKind::Image:
      return 220;
    case PanelKind::Terminal:
      return 420;
  }
  return 0;
}

std::optional<fs::path> DockLayout::path() {
  auto dir = platform::config_dir();
  if (!dir) return std::nullopt;
  return *dir / "sidebar-layout.txt";
}

std::vector<DockedPanel> DockLayout::parse(std::string_view text) {
  return read_layout(text).value_or(default_dock_layout());
}

std::vector<DockedPanel> DockLayout::load() {
  auto file = path();
  if (!file) return default_dock_layout();
  auto text = platform::read_file(*file, DockLayout::kMaxFileBytes);
  if (!text) return default_dock_layout();
  return parse(*text);
}

std::string DockLayout::to_text(const std::vector<DockedPanel>& layout) {
  std::string out;
  for (const DockedPanel& d : layout) {
    // A terminal docked at the bottom with its smallest width and default height gives "terminal
    // bottom 420 280".
    out += panel_word(d.kind);
    out += ' ';
    out += side_word(d.side);
    out += ' ';
    out += write_number(d.width);
    out += ' ';
    out += write_number(d.height);
    out += '\n';
  }
  return out;
}

Result<void> DockLayout::save(const std::vector<DockedPanel>& layout) {
  auto file = path();
  if (!file) return {};
  if (!platform::ensure_private_dir(file->parent_path()))
    return err("Can't write “sidebar-layout.txt”: its folder can't be made.");
  // A file the reader rejected is the user's own layout: kept beside the new one.
  platform::set_aside_if_unusable(*file, DockLayout::kMaxFileBytes, [](std::string_view text) {
    // This is the same reader that parse uses, so a file that loading replaced with the default is
    // one that fails here. It has to run before the write below, which replaces the file.
    return read_layout(text).has_value();
  });
  return platform::write_file_atomic(*file, to_text(layout));
}

void DockLayout::move_panel(std::vector<DockedPanel>& layout, PanelKind kind, DockSide side,
                            PanelKind anchor, Placement placement) {
  // A panel cannot be its own anchor: it would be erased before the anchor is searched for. With
  // End the anchor is ignored.
  if (placement != Placement::End && kind == anchor) return;
  auto it = std::find_if(layout.begin(), layout.end(),
                         [&](const DockedPanel& d) { return d.kind == kind; });
  if (it == layout.end()) return;
  DockedPanel moved = *it;
  layout.erase(it);
  auto at = layout.end();
  if (placement != Placement::End) {
    // Searched after the erase, which shifts positions and invalidates iterators. Moving the
    // workspace After the image turns [workspace, assistant, image, terminal] into [assistant,
    // image, workspace, terminal]. An anchor that is not in the list leaves `at` at the end.
    at = std::find_if(layout.begin(), layout.end(),
                      [&](const DockedPanel& d) { return d.kind == anchor; });
    if (at != layout.end() && placement == Placement::After) ++at;
  }
  moved.side = side;
  layout.insert(at, moved);
}

DockedPanel& DockLayout::entry(std::vector<DockedPanel>& layout, PanelKind kind) {
  // `kind` must be in the list, since a null from find would be dereferenced. Dropping the const
  // is valid because the list itself was passed as non-const.
  return *const_cast<DockedPanel*>(find(layout, kind));
}

const DockedPanel* DockLayout::find(const std::vector<DockedPanel>& layout, PanelKind kind) {
  auto it = std::find_if(layout.begin(), layout.end(),
                         [&](const DockedPanel& d) { return d.kind == kind; });
  return it == layout.end() ? nullptr : &*it;
}

float reserve(float extent, float cap) {
  // With the horizontal cap of 280, a width of 600 reserves 210 and a width of 1000 reserves 280.
  return std::min(0.35f * extent, cap);
}

std::vector<DockedPanel> fit_panels(const std::vector<DockedPanel>& layout, float width,
                                    float height, const PanelVisibility& visible) {
  std::vector<DockedPanel> kept;
  kept.reserve(layout.size());
  for (const DockedPanel& d : layout) {
    // The workspace panel's rail stays on screen while the panel is closed.
    const bool rail = d.kind == PanelKind::Workspace && is_horizontal(d.side);
    if (rail || visible.of(d.kind)) kept.push_back(d);
  }
  float across = 0;
  float down = 0;
  // Each panel counts on its own axis only. A closed workspace panel kept for its rail still
  // counts with its full stored width.
  for (const DockedPanel& d : kept) {
    if (is_horizontal(d.side)) {
      across += d.width;
    } else {
      down += d.height;
    }
  }
  const float room_across = std::max(0.0f, width - reserve(width, kHorizontalReserveCap));
  const float room_down = std::max(0.0f, height - reserve(height, kVerticalReserveCap));
  // At width 1000 the room is 720; panels adding up to 900 get the factor 0.8, so one of 340 is
  // shown at 272, below its minimum. The factor is at most 1, so panels are not stretched, and the
  // test for a positive sum avoids dividing by zero.
  const float fx = across > 0 && room_across / across < 1 ? room_across / across : 1;
  const float fy = down > 0 && room_down / down < 1 ? room_down / down : 1;
  for (DockedPanel& d : kept) {
    if (is_horizontal(d.side)) {
      d.width *= fx;
    } else {
      d.height *= fy;
    }
  }
  return kept;
}

Extent available_extent(float window_width_px, float window_height_px, float rem_size) {
  const float d = rem_size / 16.0f;
  // The title bar takes 35 units but at least 30 pixels: at a rem size of 16 that is 35 units, at
  // 12 (0.75 pixels per unit) it is 40.
  const float title_bar = std::max(30.0f / d, 35.0f);
  return {window_width_px / d, std::max(0.0f, window_height_px / d - title_bar)};
}

float resized_size(const DockResize& resize, float pointer_delta, float extent, float others) {
  const bool across = is_horizontal(resize.side);
  const float cap = across ? kHorizontalReserveCap : kVerticalReserveCap;
  const float lower = across ? DockLayout::min_width(resize.kind) : DockLayout::kMinHeight;
  const float room = std::max(0.0f, extent - reserve(extent, cap)) - others;
  // Taking the larger of `lower` and `room` keeps the bounds in order, as std::clamp requires. For
  // the workspace panel at extent 1000 with others = 340 the upper bound is 380; with others = 600
  // only 120 would remain, so both bounds become 264.
  const float upper = std::min(DockLayout::kMaxSize, std::max(lower, room));
  return std::clamp(resize.start_size + pointer_delta, lower, upper);
}

}  // namespace workspace::dock
