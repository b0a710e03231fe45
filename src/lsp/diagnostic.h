// Diagnostics as servers publish them ("textDocument/publishDiagnostics"), read into
// the records the client keeps per document. Malformed entries are skipped one by one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lsp/json.h"
#include "lsp/position.h"

namespace lsp {

// How serious a diagnostic is; the protocol's 1 to 4.
enum class DiagnosticSeverity : uint8_t { Error, Warning, Information, Hint };

// A place a diagnostic refers to, with what it says about it.
struct RelatedInformation {
  std::string message;  // trimmed, never empty
  std::optional<std::filesystem::path> path;
  uint32_t line = 0;
  bool operator==(const RelatedInformation&) const = default;
};

// One diagnostic as the client holds it; positions in UTF-16 columns.
struct Diagnostic {
  Range range;
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  std::string message;
  std::optional<std::string> source;
  std::optional<std::string> code;  // an integer code as its decimal text
  bool unnecessary = false;
  std::vector<RelatedInformation> related;
  bool operator==(const Diagnostic&) const = default;

  // None without a readable "range" or a string "message".
  static std::optional<Diagnostic> read(const Json& value);
};

// The content of one publish notification.
struct PublishedDiagnostics {
  std::filesystem::path path;
  std::vector<Diagnostic> diagnostics;  // the readable ones, in the server's order
};

// Reads the params of "textDocument/publishDiagnostics"; none when "uri" is not a file
// URI. A missing or malformed "diagnostics" reads as an empty list.
std::optional<PublishedDiagnostics> read_published_diagnostics(const Json& params);

}  // namespace lsp
