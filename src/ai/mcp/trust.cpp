#include "ai/mcp/trust.h"

#include <nlohmann/json.hpp>

#include "ai/json.h"
#include "core/json.h"
#include "platform/digest.h"
#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "text/utf8.h"

namespace ai::mcp {
namespace {

using core::Json;

std::mutex g_book_mutex;
std::shared_ptr<TrustBook>& book_slot() {
  static std::shared_ptr<TrustBook> book;
  return book;
}

constexpr size_t kMaxStoreBytes = size_t{4} << 20;

// The stored {"trusted": {file: digest}, "servers": {file: {name: launch digest}}} of a
// store's text; none when it is not that. "servers" came later: a store without it, or
// with anything else under it, still holds its answers.
std::optional<Json> parse_store(std::string_view text) {
  if (!::text::is_valid_utf8(text)) return std::nullopt;
  Result<Json> parsed = parse_json(text);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  if (parsed->contains("trusted") && !(*parsed)["trusted"].is_object()) return std::nullopt;
  return std::move(parsed).value();
}

// The stored answers; empty when missing or unreadable.
Json read_store(const std::filesystem::path& store) {
  auto text = platform::read_file(store, kMaxStoreBytes);
  if (!text) return Json::object();
  return parse_store(*text).value_or(Json::object());
}

std::string launch_digest(const ServerLaunch& launch) {
  const Json seen = {{"command", launch.command},
                     {"env", launch.env},
                     {"folder", ::text::to_utf8_lossy(launch.folder.string())}};
  return platform::sha256_hex(seen.dump(-1, ' ', false, Json::error_handler_t::replace));
}

SinceTrusted since(const std::map<std::string, std::string>& before, const ServerLaunch& launch) {
  auto it = before.find(launch.name);
  if (it == before.end()) return SinceTrusted::Added;
  return it->second == launch_digest(launch) ? SinceTrusted::Same : SinceTrusted::Changed;
}

}  // namespace

TrustBook::TrustBook(std::shared_ptr<TrustPrompt> prompt,
                     std::optional<std::filesystem::path> store, std::string kept)
    : prompt_(std::move(prompt)), store_(std::move(store)), kept_(std::move(kept)) {}

std::optional<bool> TrustBook::remembered(const std::string& file, const std::string& digest) {
  {
    std::lock_guard lock(answers_mutex_);
    if (auto it = answers_.find(file); it != answers_.end() && it->second.first == digest)
      return it->second.second;
  }
  if (!store_) return std::nullopt;
  Json stored = read_store(*store_);
  const Json& trusted = stored.contains("trusted") ? stored["trusted"] : Json();
  if (trusted.is_object() && trusted.contains(file) && trusted[file] == digest) return true;
  return std::nullopt;
}

std::optional<TrustBook::Launches> TrustBook::last_trusted(const std::string& file) {
  if (auto it = trusted_launches_.find(file); it != trusted_launches_.end()) return it->second;
  if (!store_) return std::nullopt;
  Json stored = read_store(*store_);
  const Json& servers = stored.contains("servers") ? stored["servers"] : Json();
  if (!servers.is_object() || !servers.contains(file) || !servers[file].is_object())
    return std::nullopt;
  Launches launches;
  for (const auto& [name, digest] : servers[file].items()) {
    if (digest.is_string()) launches[name] = digest.get<std::string>();
  }
  return launches;
}

void TrustBook::keep_unsaved() {
  if (unsaved_.empty()) return;
  Result<void> written = err("Can't write “mcp-trust.json”: its folder can't be made.");
  if (platform::ensure_private_dir(store_->parent_path())) written = write_yeses();
  if (written) {
    unsaved_.clear();
    unsaved_said_ = false;
    return;
  }
  if (unsaved_said_ || !prompt_) return;
  unsaved_said_ = true;
  prompt_->could_not_keep("Couldn't save " + kept_ + ": " +
                          platform::failure_reason(written.message(), "mcp-trust.json"));
}

Result<void> TrustBook::write_yeses() {
  // Another window may be keeping an answer too: one waits, so neither drops the other's.
  platform::FileLock lock = platform::FileLock::beside(*store_);
  // A store that cannot be read keeps the earlier answers: it is set aside, not replaced.
  platform::set_aside_if_unusable(
      *store_, kMaxStoreBytes, [](std::string_view text) { return parse_store(text).has_value(); });
  Json stored = read_store(*store_);
  if (!stored.contains("trusted")) stored["trusted"] = Json::object();
  if (!stored.contains("servers") || !stored["servers"].is_object())
    stored["servers"] = Json::object();
  for (const auto& [file, yes] : unsaved_) {
    stored["trusted"][file] = yes.digest;
    stored["servers"][file] = yes.launches;
  }
  return platform::write_file_atomic(*store_, stored.dump(2) + "\n", 0600);
}

bool TrustBook::trusted(const std::filesystem::path& file, std::string_view content,
                        std::vector<ServerLaunch> servers, bool again) {
  const std::string key = file.lexically_normal().string();
  const std::string digest = platform::sha256_hex(content);
  std::lock_guard lock(mutex_);
  if (auto known = remembered(key, digest); known && (*known || !again)) {
    keep_unsaved();
    return *known;
  }
  Launches launches;
  for (const ServerLaunch& server : servers) launches[server.name] = launch_digest(server);
  // A file changed since it was trusted (by the agent, say) shows what is new in it.
  if (std::optional<Launches> before = last_trusted(key)) {
    for (ServerLaunch& server : servers) server.since = since(*before, server);
  }
  bool yes = prompt_ && prompt_->ask(file, servers);
  {
    std::lock_guard answers_lock(answers_mutex_);
    answers_[key] = {digest, yes};
  }
  if (yes) trusted_launches_[key] = launches;
  // JSON holds only text: a name that is not UTF-8 stays trusted for this run alone.
  if (yes && store_ && ::text::is_valid_utf8(key)) unsaved_[key] = {digest, launches};
  keep_unsaved();
  return yes;
}

bool TrustBook::trusted_already(const std::filesystem::path& file, std::string_view content) {
  // Not under `mutex_`, which a prompt holds while the user thinks.
  return remembered(file.lexically_normal().string(), platform::sha256_hex(content)) == true;
}

std::optional<std::filesystem::path> trust_store_path() {
  auto dir = platform::config_dir();
  if (!dir) return std::nullopt;
  return *dir / "mcp-trust.json";
}

void install_trust_book(std::shared_ptr<TrustBook> book) {
  std::lock_guard lock(g_book_mutex);
  book_slot() = std::move(book);
}

std::shared_ptr<TrustBook> installed_trust_book() {
  std::lock_guard lock(g_book_mutex);
  return book_slot();
}

}  // namespace ai::mcp
