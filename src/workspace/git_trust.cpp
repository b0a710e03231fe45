/*
 * Asks the user about the commands a repository's git configuration names and answers git's own
 * trust queries. Installing hands git a GitTrust, which turns a configuration into a content
 * string and a list of launches and passes both to a TrustBook built over the dialog. The dialog
 * takes its wording from git_trust_question, which reads the launches back, so the name format
 * made in git_trust_launches and split in key_of must change together. ask_once adds a per-run
 * record on top, keyed by the same content string.
 */
#include "workspace/git_trust.h"

#include <mutex>
#include <set>

#include "gui/app.h"
#include "workspace/trust_dialog.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// What the answer is bound to: each command with its key and the file it comes from.
std::string content_of(const git::RepositoryConfig& config) {
  // Zero bytes part the fields, so moving characters from a key to its value yields a different
  // string. The order of the commands counts too: the same commands listed in another order read
  // as new content.
  std::string content;
  for (const git::ConfigCommand& c : config.commands) {
    content += c.key + '\0' + c.value + '\0' + c.origin.native() + '\n';
  }
  return content;
}

// The launch's name is the key, then a line break and the origin: one key may be set in
// two files.
std::string_view key_of(const ai::mcp::ServerLaunch& launch) {
  std::string_view name = launch.name;
  return name.substr(0, name.find('\n'));
}

// The project a repository's config belongs to: the folder holding its ".git".
std::string project_of(const fs::path& config_file) {
  // With /work/app/.git/config this gives "app". A config whose folder is not named ".git", such
  // as /work/app.git/config, gives that folder's own name, "app.git".
  fs::path folder = config_file.parent_path();
  if (folder.filename() == ".git") folder = folder.parent_path();
  return folder.filename().string();
}

class GitTrust final : public git::ConfigTrust {
 public:
  explicit GitTrust(std::shared_ptr<ai::mcp::TrustBook> book) : book_(std::move(book)) {}
  bool trusted(const git::RepositoryConfig& config) override {
    return book_->trusted_already(config.config_file, content_of(config));
  }
  bool ask(const git::RepositoryConfig& config) override {
    return book_->trusted(config.config_file, content_of(config), git_trust_launches(config),
                          /*again=*/true);
  }
  bool ask_first_time(const git::RepositoryConfig& config) {
    return book_->trusted(config.config_file, content_of(config), git_trust_launches(config));
  }

 private:
  std::shared_ptr<ai::mcp::TrustBook> book_;
};

}  // namespace

struct GitTrustInstall::Installed {
  std::shared_ptr<TrustDialog> dialog;
  std::shared_ptr<GitTrust> trust;
  std::mutex mutex;
  std::set<std::string> asked;  // config file and content, asked about in this run
  // The dialog is closed first. Git's hook is cleared only while it still holds this trust: when a
  // new install is assigned over an old one, the new constructor has already installed its own,
  // and clearing blindly would remove it.
  ~Installed() {
    dialog->close();
    if (git::installed_config_trust() == trust) git::install_config_trust(nullptr);
  }
};

std::vector<ai::mcp::ServerLaunch> git_trust_launches(const git::RepositoryConfig& config) {
  std::vector<ai::mcp::ServerLaunch> launches;
  for (const git::ConfigCommand& c : config.commands) {
    launches.push_back({c.key + "\n" + c.origin.string(), c.value, {}, c.origin});
  }
  return launches;
}

gui::PromptRequest git_trust_question(const fs::path& file,
                                      const std::vector<ai::mcp::ServerLaunch>& commands) {
  const auto shown = &shown_in_question;
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = "Let \u201c" + shown(project_of(file)) +
                    "\u201d run the commands its git configuration names?";
  std::string detail = shown(file.string()) +
                       " and the files it includes have git run these commands on your computer:\n";
  detail += changed_since_line(commands, "them", "command", "commands");
  for (const ai::mcp::ServerLaunch& c : commands) {
    detail += "\n" + std::string(since_mark(c.since)) + shown(key_of(c)) + " = " +
              shown(c.command) + "\n    from " + shown(c.folder.string());
  }
  detail +=
      "\n\nUntil you trust them, git runs without them: a file a filter converts may show as "
      "changed. Trust them only if you know what they do. A change to one of them asks again.";
  request.detail = std::move(detail);
  trust_buttons(request);
  return request;
}

// These are defaulted here, not in the header, because the unique_ptr's deleter needs the complete
// Installed.
GitTrustInstall::GitTrustInstall() = default;
GitTrustInstall::GitTrustInstall(GitTrustInstall&&) noexcept = default;
GitTrustInstall& GitTrustInstall::operator=(GitTrustInstall&&) noexcept = default;
GitTrustInstall::~GitTrustInstall() = default;

GitTrustInstall::GitTrustInstall(gui::App& app, gui::WindowId window)
    : installed_(std::make_unique<Installed>()) {
  installed_->dialog = std::make_shared<TrustDialog>(app, window, &git_trust_question);
  installed_->trust = std::make_shared<GitTrust>(std::make_shared<ai::mcp::TrustBook>(
      installed_->dialog, ai::mcp::trust_store_path(), "the trusted git commands"));
  git::install_config_trust(installed_->trust);
}

void GitTrustInstall::ask_once(gui::App& app, const git::RepositoryConfig& config,
                               std::function<void(gui::App&)> on_yes) {
  // A default-constructed or moved-from install has nothing to ask with, so on_yes is dropped.
  if (!installed_) return;
  {
    std::lock_guard lock(installed_->mutex);
    // The entry goes in before the question is put, so a second refresh that arrives while the
    // dialog is open does not ask again. It stays after a no; changed commands make a new entry.
    // The lock ends with this block and is not held while the user decides.
    if (!installed_->asked.insert(config.config_file.native() + '\0' + content_of(config)).second)
      return;
  }
  // The question waits for the user on a worker, which the answer then releases.
  app.spawn([trust = installed_->trust, config,
             on_yes = std::move(on_yes)](gui::App& app) -> gui::Task<> {
       // The task holds its own reference to the trust and a copy of the configuration, not the
       // install, which may be gone before the answer comes.
       bool yes =
           co_await app.background([trust, config] { return trust->ask_first_time(config); });
       if (yes) on_yes(app);
     })
      .detach();
}

}  // namespace workspace
