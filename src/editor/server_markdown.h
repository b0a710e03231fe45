// The markdown a language server sends (hover text, completion documentation), parsed
// for display. Servers write character references in it (pyright indents a docstring's
// lines with "&nbsp;" and escapes "<" as "&lt;"): in its text they are decoded, while
// code spans and code blocks keep them as written.
#pragma once

#include <string_view>
#include <vector>

#include "ui/markdown/parse.h"

namespace editor {

std::vector<ui::markdown::Block> parse_server_markdown(std::string_view text);

}  // namespace editor
