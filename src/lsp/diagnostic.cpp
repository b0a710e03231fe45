/*
 * Walks a publish notification from the outside in: the path first, then each diagnostic, then its
 * related entries. Lookups go through member, which gives null for whatever is absent, so nested
 * reads need no checks between steps. A missing required value drops the record it belongs to,
 * while optional ones fall back to defaults.
 */
#include "lsp/diagnostic.h"

#include "lsp/uri.h"
#include "text/unicode.h"

namespace lsp {
namespace {

// The enum counts from 0 and the protocol from 1, so numbers are mapped case by case: 2 gives
// Warning, whose enum value is 1. Absent, non-integer and out-of-range values read as Error.
DiagnosticSeverity read_severity(const Json& value) {
  switch (unsigned_of(value).value_or(0)) {
    case 2:
      return DiagnosticSeverity::Warning;
    case 3:
      return DiagnosticSeverity::Information;
    case 4:
      return DiagnosticSeverity::Hint;
    default:
      return DiagnosticSeverity::Error;
  }
}

std::optional<std::string> read_code(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // A code of 2304 becomes "2304"; a float or an object leaves the code unset.
  if (auto n = signed_of(value)) return std::to_string(*n);
  return std::nullopt;
}

bool has_integer(const Json& array, int64_t wanted) {
  if (!array.is_array()) return false;
  for (const Json& element : array)
    if (signed_of(element) == wanted) return true;
  return false;
}

std::optional<RelatedInformation> read_related(const Json& value) {
  auto message = string_of(member(value, "message"));
  if (!message) return std::nullopt;
  // This is a view into message, so the text is copied into info before message goes away.
  std::string_view trimmed = text::trim(*message);
  if (trimmed.empty()) return std::nullopt;
  RelatedInformation info;
  info.message = std::string(trimmed);
  const Json& location = member(value, "location");
  // Without a usable URI the entry is still kept, just with no path.
  if (auto uri = string_of(member(location, "uri"))) info.path = uri_to_path(*uri);
  const Json& line = member(member(member(location, "range"), "start"), "line");
  info.line = static_cast<uint32_t>(unsigned_of(line).value_or(0));
  return info;
}

}  // namespace

std::optional<Diagnostic> Diagnostic::read(const Json& value) {
  auto range = read_range(member(value, "range"));
  if (!range) return std::nullopt;
  auto message = string_of(member(value, "message"));
  if (!message) return std::nullopt;
  Diagnostic d;
  d.range = *range;
  d.severity = read_severity(member(value, "severity"));
  d.message = std::move(*message);
  d.source = string_of(member(value, "source"));
  d.code = read_code(member(value, "code"));
  d.unnecessary = has_integer(member(value, "tags"), 1);
  const Json& related = member(value, "relatedInformation");
  if (related.is_array()) {
    for (const Json& element : related)
      if (auto info = read_related(element)) d.related.push_back(std::move(*info));
  }
  return d;
}

std::optional<PublishedDiagnostics> read_published_diagnostics(const Json& params) {
  auto uri = string_of(member(params, "uri"));
  if (!uri) return std::nullopt;
  auto path = uri_to_path(*uri);
  if (!path) return std::nullopt;
  PublishedDiagnostics published{std::move(*path), {}};
  const Json& list = member(params, "diagnostics");
  if (list.is_array()) {
    for (const Json& element : list)
      if (auto d = Diagnostic::read(element)) published.diagnostics.push_back(std::move(*d));
  }
  return published;
}

}  // namespace lsp
