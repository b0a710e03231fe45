// mcp-trust.json: whatever the store holds, a yes given now is kept (a later run trusts
// the same content without asking and asks again about a changed one), and the other
// files the store trusted stay trusted. The input is the trusted file's path, a NUL,
// then the store's text (without a NUL, all of it is the store).
#include "ai/json.h"
#include "ai/mcp/trust.h"
#include "fuzz_input.h"
#include "platform/fs.h"
#include "text/utf8.h"

namespace {

namespace fs = std::filesystem;
namespace mcp = ai::mcp;
using ai::Json;

// Gives one answer to every prompt and counts them.
struct Prompt : mcp::TrustPrompt {
  explicit Prompt(bool yes) : answer(yes) {}
  bool ask(const fs::path&, const std::vector<mcp::ServerLaunch>&) override {
    ++asked;
    return answer;
  }
  bool answer;
  int asked = 0;
};

// The store's trusted files and their digests, as the book reads them; empty when it
// holds none.
Json trusted_of(std::string_view store_text) {
  Result<Json> doc = ai::parse_json(store_text);
  if (!doc.ok() || !doc->is_object() || !doc->contains("trusted")) return {};
  Json& trusted = (*doc)["trusted"];
  return trusted.is_object() ? std::move(trusted) : Json();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::text(data, size);
  const size_t cut = input.find('\0');
  const fs::path file = cut == std::string_view::npos ? fs::path("/project/.mcp.json")
                                                      : fs::path(std::string(input.substr(0, cut)));
  const std::string_view store_text = cut == std::string_view::npos ? input : input.substr(cut + 1);
  const fs::path store = fuzz::scratch_dir() / "mcp-trust.json";
  if (!platform::write_file_atomic(store, store_text).ok()) return 0;
  const std::vector<mcp::ServerLaunch> commands = {{"server", "server --stdio", {}, "/project"}};

  auto yes = std::make_shared<Prompt>(true);
  fuzz::check(mcp::TrustBook(yes, store).trusted(file, "content", commands),
              "a yes did not trust the file");
  auto later = std::make_shared<Prompt>(false);
  mcp::TrustBook next_run(later, store);
  const std::string key = file.lexically_normal().string();
  // JSON holds only text, so a name that is not UTF-8 is trusted for this run alone.
  if (text::is_valid_utf8(key))
    fuzz::check(next_run.trusted(file, "content", commands) && later->asked == 0,
                "a yes was not kept for the next run");
  fuzz::check(!next_run.trusted(file, "changed", commands), "a changed file was trusted");

  const Json before = trusted_of(store_text);
  const Json after = trusted_of(platform::read_file(store, size_t{1} << 20).value_or(""));
  for (const auto& [name, digest] : before.items())
    if (name != key && digest.is_string())
      fuzz::check(after.contains(name) && after[name] == digest, "another trusted file was lost");
  return 0;
}
