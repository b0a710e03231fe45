// The get_diagnostics text: the problems the language servers last published for the
// project (or one file of it), sorted, each problem once, one line each with its notes
// indented below, at most 150 entries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lsp/diagnostic.h"

namespace workspace::agent_host {

// One published diagnostic with the document it belongs to.
struct DocumentDiagnostic {
  std::filesystem::path path;
  lsp::Diagnostic diagnostic;
};

inline constexpr size_t kDiagnosticEntries = 150;

// `collected`: what the servers of the project hold for documents inside it (hints
// included; they are left out here). `file`: the one file asked about, if any.
std::string diagnostics_text(const std::filesystem::path& root,
                             const std::optional<std::filesystem::path>& file,
                             std::vector<DocumentDiagnostic> collected);

}  // namespace workspace::agent_host
