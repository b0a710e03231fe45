// The user's consent for a project's own MCP servers. A project's .mcp.json names
// programs that would run on the user's machine, so its servers start only once the
// user has trusted that file as it stands: the prompt names each command with the
// environment and folder it gets, and the answer holds for that file content (a
// changed file asks again). A yes is kept in a file of the settings folder across runs;
// a no holds until the program quits.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace ai::mcp {

// How a server of a file stands against what the user last trusted of that file: unknown
// when nothing of it was trusted (or the record predates such notes), else the same, new
// or changed.
enum class SinceTrusted { Unknown, Same, Added, Changed };

// What one server of a project file would run, as the trust prompt shows it: a variable
// such as LD_PRELOAD changes what a harmless-looking command does, so it is shown too.
struct ServerLaunch {
  std::string name;
  std::string command;           // the command line
  std::vector<std::string> env;  // "NAME=value", by name
  std::filesystem::path folder;  // where it starts
  // Set by the book before it asks.
  SinceTrusted since = SinceTrusted::Unknown;
  bool operator==(const ServerLaunch&) const = default;
};

// Asks the user whether the servers of `file` may run; blocks until answered. Called
// on a background thread; the workspace answers it with its prompt dialog.
class TrustPrompt {
 public:
  virtual ~TrustPrompt() = default;
  virtual bool ask(const std::filesystem::path& file, const std::vector<ServerLaunch>& servers) = 0;
  // Says, in one sentence, that a yes could not be written: it holds for this run, and
  // is written again with the next look at the book.
  virtual void could_not_keep(const std::string& sentence) { (void)sentence; }
};

// The remembered answers, asking through a prompt when a file content is new.
class TrustBook {
 public:
  // `store` is the file that keeps the trusted contents; none keeps them in memory only.
  // `kept` names what it keeps in the sentence that says a yes could not be written.
  TrustBook(std::shared_ptr<TrustPrompt> prompt, std::optional<std::filesystem::path> store,
            std::string kept = "the trusted MCP files");

  // Whether `file` with `content` may start `servers`; asks at most once per content,
  // with each server marked as it stands against what was last trusted of the file.
  // `again`: a no given earlier in this run asks once more.
  bool trusted(const std::filesystem::path& file, std::string_view content,
               std::vector<ServerLaunch> servers, bool again = false);
  // Whether the user already said yes to `file` with `content`; never asks.
  bool trusted_already(const std::filesystem::path& file, std::string_view content);

 private:
  // Server name -> the digest of its launch.
  using Launches = std::map<std::string, std::string>;
  std::optional<bool> remembered(const std::string& file, const std::string& digest);
  std::optional<Launches> last_trusted(const std::string& file);
  // Writes the yeses not yet in the store; a failure is said once until a write works.
  void keep_unsaved();
  Result<void> write_yeses();

  std::shared_ptr<TrustPrompt> prompt_;
  std::optional<std::filesystem::path> store_;
  std::string kept_;
  std::mutex mutex_;          // held while asking, so one content is never asked twice at once
  std::mutex answers_mutex_;  // guards `answers_` alone, so a look never waits on a prompt
  std::map<std::string, std::pair<std::string, bool>> answers_;  // file -> (digest, answer)
  // A yes not yet in the store: the file's digest and its servers' launches.
  struct Unsaved {
    std::string digest;
    Launches launches;
  };
  std::map<std::string, Unsaved> unsaved_;  // file -> what to write
  bool unsaved_said_ = false;
  std::map<std::string, Launches> trusted_launches_;  // file -> the last yes's
};

// "mcp-trust.json" in the settings folder; none when that folder is unknown.
std::optional<std::filesystem::path> trust_store_path();

// The process-wide book the start-up consults; none means no project file is trusted.
void install_trust_book(std::shared_ptr<TrustBook> book);
std::shared_ptr<TrustBook> installed_trust_book();

}  // namespace ai::mcp
