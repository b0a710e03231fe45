/*
 * Fetches the service's model list and turns it into sorted ModelInfo values. list_models sends
 * the request, sorts failures into sentences, and passes the "data" array to keep_tool_models,
 * which filters entries and parses each with parse_model. Fields missing from an entry get
 * defaults instead of failing the list, since servers differ in how much they report.
 */
#include "ai/client/models.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "ai/client/errors.h"
#include "ai/client/keys.h"
#include "text/utf8.h"

namespace ai::client {
namespace {

// OpenRouter's list is a few megabytes; far beyond that is not a model list.
constexpr size_t kMaxReply = size_t{64} << 20;

// A decimal number written as text; one sign, "+" or "-", may lead.
std::optional<double> parse_decimal(std::string_view s) {
  // from_chars does not accept a leading "+", so it is removed here; without the second check
  // "+-1" would then pass as -1.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Trailing characters make the whole text unreadable: "0.5x" gives none, not 0.5.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The JSON library counts unsigned numbers as integers too, hence the double test in the first
// branch. A value above the int64_t maximum, a fraction or a missing field gives 0, which sorts
// behind every positive time.
int64_t created_of(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
  if (value.is_number_unsigned()) {
    uint64_t n = value.get<uint64_t>();
    return n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(n)
                                                                           : 0;
  }
  return 0;
}

bool takes_images(const Json& entry) {
  const Json& modalities = member(member(entry, "architecture"), "input_modalities");
  if (modalities.is_array()) {
    return std::find(modalities.begin(), modalities.end(), Json("image")) != modalities.end();
  }
  // Without a list of modalities, images are assumed to work unless the entry has
  // supported_parameters: a server that describes its models that far but names no image input
  // gets false.
  return !(entry.is_object() && entry.contains("supported_parameters"));
}

bool can_call_tools(const Json& entry) {
  const Json& params = member(entry, "supported_parameters");
  // An entry without a parameter list is kept, because nothing says the model lacks tools.
  if (!params.is_array()) return true;
  return std::find(params.begin(), params.end(), Json("tools")) != params.end();
}

}  // namespace

platform::http::Limits model_list_limits() {
  platform::http::Limits limits;
  limits.stall = std::chrono::minutes(2);
  return limits;
}

std::optional<ModelInfo> parse_model(const Json& entry) {
  const std::string* id = string_member(entry, "id");
  if (!id || id->ends_with(":batch")) return std::nullopt;
  ModelInfo info;
  info.id = *id;
  const std::string* name = string_member(entry, "name");
  info.name = name ? *name : *id;
  const Json& context = member(entry, "context_length");
  if (is_non_negative_integer(context)) info.context_length = context.get<uint64_t>();
  if (const std::string* price = string_member(member(entry, "pricing"), "prompt")) {
    if (std::optional<double> per_token = parse_decimal(*price)) {
      // The price arrives in dollars per token: "0.000003" becomes 3 dollars per million. A
      // missing or unreadable price stays empty, which differs from a free model's 0.
      info.prompt_price = *per_token * 1'000'000.0;
    }
  }
  info.created = created_of(member(entry, "created"));
  info.takes_images = takes_images(entry);
  return info;
}

std::vector<ModelInfo> keep_tool_models(const Json& entries) {
  std::vector<ModelInfo> models;
  for (const Json& entry : entries) {
    if (!can_call_tools(entry)) continue;
    if (std::optional<ModelInfo> info = parse_model(entry)) models.push_back(std::move(*info));
  }
  return models;
}

Result<std::vector<ModelInfo>> list_models(const AiConfig& config,
                                           const platform::http::Limits& limits) {
  std::string base = base_url(config);
  platform::http::Request request;
  request.url = base + "/models";
  request.limits = limits;
  platform::http::Reply reply = platform::http::read_all(request, kMaxReply);
  // The order of these checks picks the message: no response head means the server was not
  // reached, and the size limit is reported ahead of any other reason the body is incomplete.
  if (!reply.outcome.head)
    return err(unreachable_message(config.provider == Provider::Local, base, reply.outcome.error));
  if (reply.too_large) return err("The model list is too large to read.");
  if (!reply.outcome.completed()) return err(reply.outcome.error);
  // Invalid bytes are replaced before the body is parsed or quoted in an error.
  std::string body = ::text::to_utf8_lossy(reply.body);
  long status = reply.outcome.head->status;
  if (status < 200 || status > 299) {
    return err(http_error_message(config.provider == Provider::Local, static_cast<uint16_t>(status),
                                  body, reply.outcome.head->header("Retry-After").value_or("")));
  }
  Result<Json> parsed = parse_json(body);
  if (!parsed.ok()) return parsed.error();
  const Json& data = member(*parsed, "data");
  if (!data.is_array()) return err("Unexpected response from the model server.");
  std::vector<ModelInfo> models = keep_tool_models(data);
  // Models with equal times, such as a server that reports none, are ordered by id; the stable
  // sort leaves full ties in reply order.
  std::stable_sort(models.begin(), models.end(), [](const ModelInfo& a, const ModelInfo& b) {
    if (a.created != b.created) return a.created > b.created;
    return a.id < b.id;
  });
  return models;
}

}  // namespace ai::client
