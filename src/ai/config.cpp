/*
 * Turns the AI settings record into JSON text and back, and carries changes to both the file and
 * the App's value. Reading runs from load through on_disk to parse_config, which hands each member
 * to read_member. Writing runs from save and store into update, which reads the file again under
 * its lock, applies the change, and has config_file_text lay the result over the old text. The
 * same parse_config decides whether a file can be loaded, must be set aside, or may lend its
 * unowned keys to the next write.
 */
#include "ai/config.h"

#include <array>

#include "ai/client/keys.h"
#include "ai/json.h"
#include "gui/app.h"
#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "text/unicode.h"

namespace ai {
namespace {

// Each word's position is its enumerator's value, for reading and for writing. "minimal" at index
// 2 is ThinkingLevel::Minimal, so a new or moved enumerator needs the same change here.
constexpr std::array<std::string_view, 2> kProviderWords = {"openrouter", "local"};
constexpr std::array<std::string_view, 2> kAccessWords = {"ask", "full"};
constexpr std::array<std::string_view, 6> kThinkingWords = {"auto", "off",    "minimal",
                                                            "low",  "medium", "high"};

// The settings file is small; anything this large is not one we wrote.
constexpr size_t kMaxFileBytes = size_t{1} << 20;

// Matches the word exactly, case included, and casts its index to the enumeration. `out` is
// untouched on failure.
template <class E, size_t N>
Result<void> read_word(const Json& value, const std::array<std::string_view, N>& words, E& out) {
  if (!value.is_string()) return err("expected a word");
  for (size_t i = 0; i < N; ++i) {
    if (value.get_ref<const std::string&>() == words[i]) {
      out = static_cast<E>(i);
      return {};
    }
  }
  return err("unknown word");
}

Result<void> read_text(const Json& value, std::string& out) {
  if (!value.is_string()) return err("expected a string");
  out = value.get<std::string>();
  return {};
}

// Only api_key accepts null, which clears it; null for another known key is an error that fails
// the whole record.
Result<void> read_member(const std::string& key, const Json& value, AiConfig& c) {
  if (key == "provider") return read_word(value, kProviderWords, c.provider);
  if (key == "api_key") {
    if (value.is_null()) {
      c.api_key.reset();
      return {};
    }
    std::string k;
    ORV_TRY(read_text(value, k));
    c.api_key = std::move(k);
    return {};
  }
  if (key == "model") return read_text(value, c.model);
  if (key == "thinking") return read_word(value, kThinkingWords, c.thinking);
  if (key == "access") return read_word(value, kAccessWords, c.access);
  if (key == "completion_model") return read_text(value, c.completion_model);
  if (key == "local_url") return read_text(value, c.local_url);
  if (key == "local_model") return read_text(value, c.local_model);
  if (key == "local_completion_model") return read_text(value, c.local_completion_model);
  return {};  // a key of a newer or older version: skipped
}

bool usable(std::string_view text) {
  return parse_config(text).ok();
}

// Writes `config` to ai.json over what `earlier` (its text now) held; the caller holds
// the file's lock.
Result<void> write_config(const std::filesystem::path& file, const AiConfig& config,
                          std::string_view earlier) {
  // It holds keys: private whatever mode it had. Keys this version does not own (a newer
  // version's option, a note) stay in it.
  return platform::write_private_file(file, config_file_text(config, earlier));
}

Result<void> folder_of(const std::filesystem::path& file) {
  if (platform::ensure_private_dir(file.parent_path()).ok()) return {};
  return err("Can't write “ai.json”: its folder can't be made.");
}

}  // namespace

std::string_view word(Provider value) {
  return kProviderWords[static_cast<size_t>(value)];
}
std::string_view word(ToolAccess value) {
  return kAccessWords[static_cast<size_t>(value)];
}
std::string_view word(ThinkingLevel value) {
  return kThinkingWords[static_cast<size_t>(value)];
}

std::optional<std::filesystem::path> AiConfig::path() {
  std::optional<std::filesystem::path> dir = platform::config_dir();
  if (!dir) return std::nullopt;
  return *dir / "ai.json";
}

AiConfig AiConfig::load() {
  return on_disk().value_or(defaults());
}

AiConfig AiConfig::current(const gui::App& app) {
  return app.has_global<AiConfig>() ? app.global<AiConfig>() : defaults();
}

void AiConfig::save(AiConfig config, gui::App& app) {
  (void)store(std::move(config), app);
}

Result<void> AiConfig::store(AiConfig config, gui::App& app) {
  // The change replaces the whole record, so owned values read from the file are discarded, while
  // its foreign keys still survive the write. Moving out of `config` relies on update calling the
  // change exactly once on each path.
  return update([&config](AiConfig& c) { c = std::move(config); }, app);
}

Result<void> AiConfig::update(const std::function<void(AiConfig&)>& change, gui::App& app) {
  // Fallback base for the change, replaced below when the file turns out to be valid.
  AiConfig config = current(app);
  Result<void> written;
  if (std::optional<std::filesystem::path> file = path()) {
    written = folder_of(*file);
    // When the folder can't be made, control falls through to the end: the App still gets the
    // change, and `written` carries the error back.
    if (written) {
      // Held until the return, so no other holder of this lock can write between the read and the
      // write below.
      const platform::FileLock lock = platform::FileLock::beside(*file);
      // A file the user broke by hand is kept beside the new one, not overwritten.
      platform::set_aside_if_unusable(*file, kMaxFileBytes, usable);
      Result<std::string> earlier = platform::read_file(*file, kMaxFileBytes);
      const bool valid = earlier.ok() && usable(*earlier);
      // Takes the file's record whole: a key missing there gets its default, not the App's current
      // value.
      if (valid) config = *parse_config(*earlier);
      change(config);
      written = write_config(*file, config, valid ? std::string_view(*earlier) : "");
      // Runs whether or not the write succeeded, so a failed write still leaves the choice in
      // effect for this run.
      app.set_global(std::move(config));
      return written;
    }
  }
  change(config);
  app.set_global(std::move(config));
  return written;
}

std::optional<AiConfig> AiConfig::on_disk() {
  std::optional<std::filesystem::path> file = path();
  if (!file) return std::nullopt;
  Result<std::string> data = platform::read_file(*file, kMaxFileBytes);
  if (!data.ok()) return std::nullopt;
  Result<AiConfig> parsed = parse_config(*data);
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed).value();
}

void AiConfig::set_chat_model(std::string id) {
  (provider == Provider::Local ? local_model : model) = std::move(id);
}

const std::string& AiConfig::chat_model_id() const {
  return provider == Provider::Local ? local_model : model;
}

// The result can still be blank under Local, since both local model ids start out empty.
const std::string& AiConfig::completion_model_id() const {
  if (provider == Provider::OpenRouter) return completion_model;
  return ::text::is_blank(local_completion_model) ? local_model : local_completion_model;
}

bool AiConfig::is_ready() const {
  if (provider == Provider::Local) return !::text::is_blank(local_url);
  return client::api_key(*this).has_value();
}

namespace {

// `owned` with each member of the object `previous` that it does not hold placed after
// the member of `owned` it followed there (first when it followed none).
Json with_foreign_members(const Json& owned, const Json& previous) {
  using Member = Json::object_t::value_type;
  // Pairs each foreign member with the last owned key before it. The pointers refer into
  // `previous`, which must outlive them.
  std::vector<std::pair<std::optional<std::string>, const Member*>> foreign;
  std::optional<std::string> last_owned;
  for (const Member& member : previous.get_ref<const Json::object_t&>()) {
    if (owned.contains(member.first)) {
      last_owned = member.first;
    } else {
      foreign.emplace_back(last_owned, &member);
    }
  }
  Json out = Json::object();
  const auto keep_foreign_after = [&](const std::optional<std::string>& key) {
    for (const auto& [after, member] : foreign)
      if (after == key) out[member->first] = member->second;
  };
  keep_foreign_after(std::nullopt);
  // Neighbouring foreign members share one anchor and keep their order. With `previous` holding
  // note, provider, x, model, the output starts note, provider, x, api_key, model. This placement
  // depends on Json keeping insertion order.
  for (const auto& [key, value] : owned.items()) {
    out[key] = value;
    keep_foreign_after(key);
  }
  return out;
}

}  // namespace

std::string config_file_text(const AiConfig& c, std::string_view previous) {
  Json j = Json::object();
  j["provider"] = word(c.provider);
  // Written as null rather than left out, so the key counts as owned and a removed API key isn't
  // carried over from `previous` as a foreign member.
  j["api_key"] = c.api_key ? Json(*c.api_key) : Json(nullptr);
  j["model"] = c.model;
  j["thinking"] = word(c.thinking);
  j["access"] = word(c.access);
  j["completion_model"] = c.completion_model;
  j["local_url"] = c.local_url;
  j["local_model"] = c.local_model;
  j["local_completion_model"] = c.local_completion_model;
  // Passing parse_config proves that `previous` parses strictly and is an object, which the
  // unchecked dereference and the member walk below rely on.
  if (previous.empty() || !parse_config(previous).ok()) return to_pretty(j);
  Result<Json> earlier = parse_json_strict(previous);
  return to_pretty(with_foreign_members(j, *earlier));
}

Result<AiConfig> parse_config(std::string_view text) {
  Result<Json> parsed = parse_json_strict(text);
  if (!parsed.ok()) return parsed.error();
  if (!parsed->is_object()) return err("ai.json does not hold an object");
  // Starts from the defaults, so absent keys keep them and "{}" yields the default record. A wrong
  // word such as "Full" for access gives the error: ai.json: "access": unknown word.
  AiConfig config;
  for (const auto& [key, value] : parsed->items()) {
    Result<void> r = read_member(key, value, config);
    if (!r.ok()) return err("ai.json: \"" + key + "\": " + r.message());
  }
  return config;
}

}  // namespace ai
