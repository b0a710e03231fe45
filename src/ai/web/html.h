// Small tolerant operations on HTML text, by plain searches rather than a document tree:
// decoding character references, reading one attribute of a tag, finding an element's
// content, and making a link target absolute.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ai::web {

// Replaces the references it knows (a short list of names and numeric references);
// everything else stays as written.
std::string decode_entities(std::string_view text);

// The value of attribute `name` (lower case) in a tag's attribute text, entity-decoded.
std::optional<std::string> attr_value(std::string_view attributes, std::string_view name);

// The content of element `name` (lower case): from the end of its first start tag to the
// last closing tag of that name.
std::optional<std::string_view> element_inner(std::string_view html, std::string_view name);

// `target` (trimmed, not empty, not starting with "#") made absolute against the page
// address; none for a target of another scheme (mailto:, javascript:, data:).
std::optional<std::string> resolve_link(std::string_view page_url, std::string_view target);

}  // namespace ai::web
