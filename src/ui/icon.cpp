/*
 * Turns icon names and project icon texts into drawable elements. An icon name indexes a table of
 * asset paths, and the SVG found there is drawn in one given colour. A project text such as
 * "glyph:bot" or "logo:rust" is first matched against two fixed lists; a glyph is then tinted in
 * the same way, while a logo is drawn as an embedded file-type picture in its own colours.
 */
#include "ui/icon.h"

#include <string>

#include "ui/assets.h"
#include "ui/theme.h"

namespace ui::icon {
namespace {

// path() uses the enumerator's number as the index, so this order must follow the values of
// IconName: value 0 is the up arrow. Too many entries fail to compile, but too few would leave
// empty paths at the end.
constexpr std::array<std::string_view, kIconCount> kPaths = {
    "icons/arrow_up.svg",
    "icons/stop.svg",
    "icons/copy.svg",
    "icons/check.svg",
    "icons/alert_circle.svg",
    "icons/alert_triangle.svg",
    "icons/wrench.svg",
    "icons/sparkles.svg",
    "icons/key.svg",
    "icons/refresh.svg",
    "icons/trash.svg",
    "icons/message.svg",
    "icons/file_text.svg",
    "icons/chevron_up.svg",
    "icons/history.svg",
    "icons/pencil.svg",
    "icons/at_sign.svg",
    "icons/bot.svg",
    "icons/chevron_down.svg",
    "icons/chevron_left.svg",
    "icons/chevron_right.svg",
    "icons/close.svg",
    "icons/file_plus.svg",
    "icons/filter.svg",
    "icons/folder.svg",
    "icons/folder_plus.svg",
    "icons/git_branch.svg",
    "icons/git_commit.svg",
    "icons/git_pull_request.svg",
    "icons/github.svg",
    "icons/inbox.svg",
    "icons/notes.svg",
    "icons/plus.svg",
    "icons/search.svg",
    "icons/settings.svg",
    "icons/sidebar.svg",
    "icons/spark.svg",
    "icons/terminal.svg",
    "icons/zap.svg",
    "icons/puzzle.svg",
    "icons/brain.svg",
    "icons/shield.svg",
    "icons/split.svg",
    "icons/bookmark.svg",
    "icons/paperclip.svg",
    "icons/image.svg",
    "icons/arrow_down.svg",
    "icons/minus.svg",
    "icons/undo.svg",
    "icons/globe.svg",
    "icons/pick.svg",
    "icons/grid.svg",
    "icons/kinds/method.svg",
    "icons/kinds/variable.svg",
    "icons/kinds/field.svg",
    "icons/kinds/class.svg",
    "icons/kinds/interface.svg",
    "icons/kinds/enum.svg",
    "icons/kinds/constant.svg",
    "icons/kinds/keyword.svg",
    "icons/kinds/module.svg",
    "icons/kinds/snippet.svg",
    "icons/kinds/text.svg",
};

constexpr std::string_view kGlyphPrefix = "glyph:";

gui::Svg tinted(std::string_view asset, float size_rem, gui::Hsla color) {
  return gui::svg()
      .path(gui::SharedString(asset))
      .size(gui::rems(size_rem))
      .flex_none()
      .text_color(color);
}
constexpr std::string_view kLogoPrefix = "logo:";

}  // namespace

std::string_view path(IconName name) {
  return kPaths[static_cast<std::size_t>(name)];
}

// The names are what follows "glyph:" in a project text, so renaming one makes texts with the old
// name yield none. Compound names have a hyphen where the enumerator has an underscore.
const std::array<std::pair<std::string_view, IconName>, 23> PROJECT_GLYPHS = {{
    {"folder", IconName::folder},     {"terminal", IconName::terminal},
    {"bot", IconName::bot},           {"brain", IconName::brain},
    {"sparkles", IconName::sparkles}, {"spark", IconName::spark},
    {"zap", IconName::zap},           {"git-branch", IconName::git_branch},
    {"notes", IconName::notes},       {"file-text", IconName::file_text},
    {"bookmark", IconName::bookmark}, {"inbox", IconName::inbox},
    {"message", IconName::message},   {"image", IconName::image},
    {"puzzle", IconName::puzzle},     {"shield", IconName::shield},
    {"key", IconName::key},           {"wrench", IconName::wrench},
    {"settings", IconName::settings}, {"search", IconName::search},
    {"history", IconName::history},   {"at-sign", IconName::at_sign},
    {"pencil", IconName::pencil},
}};

// project_icon puts the name between "icons/files/" and ".svg", so a new entry needs an embedded
// picture at that path.
const std::array<std::string_view, 24> PROJECT_LOGOS = {
    "rust",   "python", "typescript", "javascript", "go",  "c",      "cpp", "csharp",
    "java",   "kotlin", "swift",      "ruby",       "php", "lua",    "zig", "haskell",
    "elixir", "dart",   "html",       "svelte",     "vue", "docker", "nix", "database",
};

std::optional<ProjectIconChoice> project_icon_choice(std::string_view text) {
  if (text.starts_with(kGlyphPrefix)) {
    const std::string_view name = text.substr(kGlyphPrefix.size());
    for (const auto& [glyph, icon] : PROJECT_GLYPHS) {
      if (glyph == name) return ProjectIconChoice(icon);
    }
    return std::nullopt;
  }
  if (text.starts_with(kLogoPrefix)) {
    const std::string_view name = text.substr(kLogoPrefix.size());
    for (std::string_view logo : PROJECT_LOGOS) {
      // Returns the list's own view, not the slice of `text`, so the choice stays valid after the
      // caller's text is gone.
      if (logo == name) return ProjectIconChoice(logo);
    }
  }
  // A text with neither prefix and a logo name that is not in the list both end here.
  return std::nullopt;
}

gui::Svg icon(IconName name, float size, ui::uikit::Rgba color) {
  return tinted(path(name), size, ui::uikit::to_hsla(color));
}

gui::AnyElement spinner(gui::ElementId id, float size) {
  // `size` is divided by 16 here, whereas icon() passes its size on as rems: 12 gives 0.75 rem.
  return gui::AnyElement(tinted(path(IconName::refresh), size / 16, gui::rgb(ui::theme::text_dim))
                             .turning(std::move(id), gui::milliseconds(900)));
}

std::optional<gui::AnyElement> project_icon(std::string_view text, std::uint32_t color) {
  const auto choice = project_icon_choice(text);
  if (!choice) return std::nullopt;
  if (const auto* name = std::get_if<IconName>(&*choice)) {
    // 0.9375 rem is 15/16, slightly smaller than the 1 rem logo below. `color` affects glyphs
    // alone.
    return gui::AnyElement(tinted(path(*name), 0.9375f, gui::rgb(color)));
  }
  // The glyph case has returned, so the choice holds a logo name: "logo:rust" gives
  // "icons/files/rust.svg".
  const std::string asset =
      "icons/files/" + std::string(std::get<std::string_view>(*choice)) + ".svg";
  return gui::AnyElement(gui::img(ui::embedded_image(asset)).size(gui::rems(1)).flex_none());
}

}  // namespace ui::icon
