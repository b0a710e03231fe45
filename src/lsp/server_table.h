// The fixed table of language servers: how each is named, started and installed, which
// project files it runs code from, and which server serves each language.
#pragma once

#include <string_view>
#include <vector>

#include "lsp/server_spec.h"

namespace lsp {

// Every server the editor knows, in a fixed order.
const std::vector<ServerSpec>& server_table();

// The server of a language, by the language's exact display name ("C++", "Python").
const ServerSpec* server_for_language(std::string_view language_name);

}  // namespace lsp
