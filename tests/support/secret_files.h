// Files of a project that hold a secret as real ones do (fake, but shaped like the real
// thing): keys and tokens known by what the file holds, and the credential stores known
// by their names. Each holds `kSecretMark` inside its secret, so a test can tell that
// none of it reached a request.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/git_sandbox.h"

namespace test_support {

inline constexpr std::string_view kSecretMark = "Hunter2Secret";

struct SecretFile {
  std::string path;
  std::string content;
  // In a folder whose name begins with ".": the agent's search and the review never
  // walk there.
  bool hidden_folder = false;
};

inline std::vector<SecretFile> secret_files() {
  const std::string mark(kSecretMark);
  // Base64 of a key's body around the mark, 64 characters.
  const std::string body = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7" + mark;
  return {
      {"service-account.json",
       "{\n  \"type\": \"service_account\",\n  \"project_id\": \"demo-4821\",\n"
       "  \"private_key\": \"-----BEGIN PRIVATE KEY-----\\n" +
           body +
           "\\n-----END PRIVATE KEY-----\\n\",\n  \"client_email\": \"ci@demo.example\"\n}\n"},
      {"backup.asc", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGX" + body +
                         "\n=Zx8q\n-----END PGP PRIVATE KEY BLOCK-----\n"},
      {"deploy/handle", "\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA" + body +
                            "\n-----END OPENSSH PRIVATE KEY-----\n"},
      {".git/config",
       "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = https://alice:ghp_" + mark +
           "q7Lm2Xv9Kd4Rb8Tz3Wn6Hc1@github.com/o/r.git\n",
       true},
      {"scripts/publish.sh", "#!/bin/sh\nexport GITHUB_TOKEN=ghp_" + mark +
                                 "q7Lm2Xv9Kd4Rb8Tz3Wn6Hc1\ngh release create v1\n"},
      {".yarnrc.yml", "npmAuthToken: " + mark + "\nnodeLinker: node-modules\n"},
      {".cargo/credentials.toml", "[registry]\ntoken = \"" + mark + "\"\n", true},
      {"config/database.yml", "production:\n  adapter: postgresql\n  password: " + mark + "\n"},
      {".s3cfg", "[default]\naccess_key = AKIAZ7Q3M5X9L2W4R8T6\nsecret_key = " + mark + "\n"},
      {".vault-token", "hvs." + mark + "\n"},
      {"auth.json",
       "{\"http-basic\": {\"repo.example.com\": {\"username\": \"u\", \"password\": \"" + mark +
           "\"}}}\n"},
  };
}

// A repository's changes that the review and the commit message must withhold: a
// committed `.env` renamed to `cache.txt` with an edit beside its secret, and the secret
// files as new files (git's own folder left out: no diff holds it). The files written.
inline std::vector<SecretFile> plant_secret_changes(testing_git::GitSandbox& box,
                                                    const std::filesystem::path& repo) {
  const std::string mark(kSecretMark);
  box.write(repo / "README.md", "# Project\n");
  box.write(repo / ".env", "A=1\nB=2\nDB_PASSWORD=" + mark + "\nC=3\nD=4\n");
  box.commit_all(repo, "Start");
  box.git(repo, {"mv", ".env", "cache.txt"});
  box.write(repo / "cache.txt", "A=1\nB=2\nDB_PASSWORD=" + mark + "\nC=5\nD=4\n");
  std::vector<SecretFile> files = secret_files();
  std::erase_if(files, [](const SecretFile& f) { return f.path.starts_with(".git/"); });
  for (const SecretFile& f : files) box.write(repo / f.path, f.content);
  return files;
}

}  // namespace test_support
