#include "git/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// One case per row of the table: a path the row names, and a near miss it must not.
struct RowCase {
  std::string_view row;
  const char* named;
  const char* near_miss;
};

const RowCase kRowCases[] = {
    {".env", "deploy/.env.production", "deploy/env.txt"},
    {".env", "config/prod.env", "config/prod.environment"},
    {"id_rsa", "keys/id_rsa", "keys/rsa_id"},
    {"id_dsa", "id_dsa.old", "did_dsa"},
    {"id_ecdsa", "ID_ECDSA", "ecdsa"},
    {"id_ed25519", ".ssh/id_ed25519.pub", "ed25519.txt"},
    {".pem", "tls/server.pem", "tls/pem.md"},
    {".key", "secrets/server.KEY", "src/key.cpp"},
    {".p12", "cert.p12", "p12.txt"},
    {".pfx", "cert.pfx", "pfx.txt"},
    {".ppk", "putty.ppk", "ppk.md"},
    {".keystore", "release.keystore", "keystore.md"},
    {".jks", "store.jks", "jks.txt"},
    {".git-credentials", "home/.git-credentials", ".git-credentials.md"},
    {".netrc", ".netrc", "netrc.example"},
    {"_netrc", "_netrc", "_netrc.md"},
    {".pgpass", "db/.pgpass", "pgpass.txt"},
    {".htpasswd", "public/.htpasswd", "htpasswd.md"},
    {".npmrc", "a/.npmrc", "npmrc.md"},
    {".yarnrc.yml", "web/.yarnrc.yml", ".yarnrc.yml.md"},
    {".pypirc", ".pypirc", "pypirc.txt"},
    {".cargo/credentials.toml", "home/.cargo/credentials.toml", "docs/credentials.toml"},
    {"auth.json", "app/auth.json", "auth.json.dist"},
    {".vault-token", ".vault-token", "vault-token.md"},
    {".s3cfg", "home/.s3cfg", "s3cfg.example"},
    {"credentials", "aws/credentials", "credentials.txt"},
    {"credentials", ".cargo/credentials", ".cargo/config.toml"},
    {"credentials.json", "credentials.json", "credentials.json.md"},
    {"secrets.", "k8s/secrets.yaml", "src/secrets_test.cpp"},
    {"config/database.yml", "app/config/database.yml", "myconfig/database.yml"},
    {".tfvars", "infra/prod.tfvars", "infra/tfvars.md"},
    {".tfvars.json", "prod.tfvars.json", "tfvars.json"},
    {".tfstate", "terraform.tfstate", "tfstate.md"},
    {".tfstate.backup", "terraform.tfstate.backup", "tfstate.backup.md"},
    {".docker/config.json", "home/.docker/config.json", "src/docker/config.json"},
    {".kube/config", ".kube/config", "src/kube/config"},
    {"kubeconfig", "kubeconfig-staging", "my-kube.yaml"},
    {".kubeconfig", "staging.kubeconfig", "staging.kube.config"},
};

TEST(SecretNames, EveryRowNamesItsFilesAndNotTheirNearMisses) {
  for (size_t i = 0; i < git::kSecretNameCount; ++i) {
    const git::SecretName& row = git::kSecretNames[i];
    SCOPED_TRACE(std::string(row.text));
    std::vector<const RowCase*> cases;
    for (const RowCase& c : kRowCases)
      if (c.row == row.text) cases.push_back(&c);
    ASSERT_FALSE(cases.empty()) << "a row without a case";
    for (const RowCase* c : cases) {
      EXPECT_TRUE(git::may_hold_secrets(c->named, "")) << c->named;
      EXPECT_FALSE(git::may_hold_secrets(c->near_miss, "")) << c->near_miss;
    }
  }
}

// `n` letters and digits of no pattern a rule could key on.
std::string mixed(size_t n) {
  constexpr std::string_view kCycle = "q7Lm2Xv9Kd4Rb8Tz3Wn6Hc1Yp5Gf0Js";
  std::string out;
  while (out.size() < n) out += kCycle;
  out.resize(n);
  return out;
}

// One case per row of the token table: a token of its shape in a line of a file, and a
// near miss of the same prefix that must not count.
struct TokenCase {
  std::string_view prefix;
  std::string token;
  std::string near_miss;
};

const std::vector<TokenCase>& token_cases() {
  static const std::vector<TokenCase> cases = {
      {"ghp_", "ghp_" + mixed(36), "ghp_" + mixed(20)},
      {"gho_", "gho_" + mixed(36), "xgho_" + mixed(36)},
      {"ghu_", "ghu_" + mixed(36), "ghu_" + std::string(36, 'a')},
      {"ghs_", "ghs_" + mixed(36), "my_ghs_" + mixed(36)},
      {"ghr_", "ghr_" + mixed(36), "ghr_" + mixed(35)},
      {"github_pat_", "github_pat_11A" + mixed(19) + "_" + mixed(59), "github_pat_" + mixed(10)},
      {"glpat-", "glpat-" + mixed(20), "glpat-" + mixed(8)},
      {"xoxb-", "xoxb-123456789012-1234567890123-" + mixed(24), "xoxb-1234"},
      {"xoxa-", "xoxa-2-" + mixed(40), "xoxa-" + std::string(30, 'x')},
      {"xoxp-", "xoxp-123456789012-123456789012-" + mixed(32), "linux-xoxp-" + mixed(30)},
      {"xoxr-", "xoxr-" + mixed(40), "xoxr-" + mixed(12)},
      {"xoxs-", "xoxs-" + mixed(40), "xoxs-short-1"},
      {"AKIA", "AKIAZ7Q3M5X9L2W4R8T6", "AKIAIOSFODNN7EXAMPLE"},  // AWS's own example
      {"ASIA", "ASIAY4K8P2N6V3J9H5D7", "ASIAY4K8P2N6V3J9H5D7X"},
      {"sk_live_", "sk_live_" + mixed(24), "sk_live_" + mixed(10)},
      {"rk_live_", "rk_live_" + mixed(99), "rk_live_abc"},
      {"sk-", "sk-proj-" + mixed(48) + "-" + mixed(20), "sk-learn-documentation-and-examples-x"},
      {"sk-", "sk-ant-api03-" + mixed(93) + "AA", "task-" + mixed(40)},
      {"sk-", "sk-or-v1-" + mixed(64), "sk-" + mixed(20)},
      {"AIza", "AIzaSyD" + mixed(32), "AIza" + mixed(30)},
      {"npm_", "npm_" + mixed(36), "npm_run_all"},
      {"pypi-AgEIcHlwaS5vcmc", "pypi-AgEIcHlwaS5vcmc" + mixed(150), "pypi-upload"},
  };
  return cases;
}

TEST(SecretTokens, EveryRowKnowsItsTokensAndNotTheirNearMisses) {
  for (size_t i = 0; i < git::kSecretTokenCount; ++i) {
    const git::SecretToken& row = git::kSecretTokens[i];
    SCOPED_TRACE(std::string(row.prefix));
    size_t found = 0;
    for (const TokenCase& c : token_cases()) {
      if (c.prefix != row.prefix) continue;
      ++found;
      for (const std::string& line :
           {"TOKEN=" + c.token + "\n", "  \"key\": \"" + c.token + "\",", c.token})
        EXPECT_TRUE(git::may_hold_secrets("app.txt", "# config\n" + line)) << line;
      EXPECT_FALSE(git::may_hold_secrets("app.txt", "TOKEN=" + c.near_miss + "\n")) << c.near_miss;
    }
    EXPECT_GT(found, 0u) << "a row without a case";
  }
}

// A private key's body, as PEM and armor write it: 64 base64 characters a line.
std::string key_body() {
  return "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7" + mixed(12) + "\n" + mixed(64) +
         "\n" + mixed(40) + "==\n";
}

struct ContentCase {
  const char* what;
  const char* path;
  std::string text;
  bool secret;
};

std::vector<ContentCase> content_cases() {
  const std::string body = key_body();
  return {
      // Keys of every kind, wherever the start of the file holds them.
      {"PGP", "backup.asc",
       "-----BEGIN PGP PRIVATE KEY BLOCK-----\nComment: backup\n\nlQOYBF" + body, true},
      {"OpenSSH below a blank line", "deploy_handle",
       "\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA" + body, true},
      {"a key's first line alone", "handle", "-----BEGIN OPENSSH PRIVATE KEY-----\nhunter2\n",
       true},
      {"RSA after a comment", "notes.txt",
       "# the deploy key\n-----BEGIN RSA PRIVATE KEY-----\n" + body +
           "-----END RSA PRIVATE KEY-----\n",
       true},
      {"encrypted with headers", "k.txt",
       "x\n-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,"
       "5E2B1C3F8D7A6B5C4D3E2F1A0B9C8D7E\n\n" +
           body + "-----END RSA PRIVATE KEY-----\n",
       true},
      {"EC in YAML", "values.yaml",
       "tls:\n  key: |\n    -----BEGIN EC PRIVATE KEY-----\n    " + body, true},
      {"PKCS#8 encrypted", "a.txt", "k = '''\n-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + body,
       true},
      {"SSH2", "a.txt", "key:\n---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\n" + body, true},
      {"PuTTY", "deploy", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n", true},
      {"cloud service account", "service-account.json",
       "{\n  \"type\": \"service_account\",\n  \"project_id\": \"demo-123\",\n"
       "  \"private_key_id\": \"" +
           mixed(40) +
           "\",\n  \"private_key\": \"-----BEGIN PRIVATE "
           "KEY-----\\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC"
           "BKcwggSjAgEAAoIBAQC7\\n" +
           mixed(64) + "\\n-----END PRIVATE KEY-----\\n\",\n}\n",
       true},
      {"a wallet's hex key", "wallet.json",
       "{\"private_key\": \"4c0883a69102937d6231471b5dbb6204fe"
       "5129617082792ae468d01a3f362318\"}",
       true},
      {"a token in a remote URL", ".git/config",
       "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = https://alice:" + mixed(24) +
           "@github.com/o/r.git\n",
       true},
      {"a database URL", "docker-compose.yml",
       "DATABASE_URL: postgres://app:Zx8-q2Lm@db:5432/app\n", true},
      {"a password with no user", "app.ini", "cache = redis://:p4ssW0rd9@cache:6379/0\n", true},

      // Texts that mention keys, URLs and tokens without holding any.
      {"a README's prose", "README.md",
       "Paste the key, which starts with `-----BEGIN PRIVATE KEY-----`, into the box.\n", false},
      {"a README's placeholder block", "README.md",
       "Set it up:\n\n```\n-----BEGIN RSA PRIVATE KEY-----\nMIIE...\n"
       "-----END RSA PRIVATE KEY-----\n```\n",
       false},
      {"a certificate", "ca.crt", "-----BEGIN CERTIFICATE-----\n" + body, false},
      {"a public key", "pub.txt", "x\n-----BEGIN PUBLIC KEY-----\n" + body, false},
      {"an SSH public key", "authorized",
       "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI" + mixed(40) + " u@h\n", false},
      {"a schema", "schema.json", "{\"private_key\": {\"type\": \"string\"}}", false},
      {"a code's lookup", "load.py", "key = cfg[\"private_key\"]\nv = {\"private_key\": \"\"}\n",
       false},
      {"a placeholder value", "sample.json", "{\"private_key\": \"YOUR_PRIVATE_KEY_HERE\"}", false},
      {"URLs without a password", "links.md",
       "https://github.com/o/r.git git@github.com:o/r.git ssh://git@host/r "
       "http://localhost:8080/x?a=b http://[::1]:8080 mailto:a@b.c std::vector<int>\n",
       false},
      {"URLs with placeholders", "README.md",
       "postgres://user:password@localhost/db https://${USER}:${TOKEN}@host "
       "f\"postgresql://{user}:{pw}@{host}\" \"%s://%s:%s@%s\" amqp://guest:guest@localhost "
       "http://user:pass@host http://a:b@c https://u:****@h https://u:<token>@h\n",
       false},
      {"hashes and data", "package-lock.json",
       "\"integrity\": \"sha512-" + mixed(86) +
           "==\",\n\"resolved\": \"https://registry.npmjs.org/a/-/a-1.0.0.tgz\"\n"
           "img = \"data:image/png;base64,iVBORw0KGgo" +
           mixed(60) + "\"\n",
       false},
      {"code", "main.cpp",
       "#include <vector>\nint main() { std::string s = \"disk-" + mixed(40) + "\"; }\n", false},
  };
}

TEST(SecretContent, KeysCredentialsAndTokensAreKnownAndTextsAboutThemAreNot) {
  for (const ContentCase& c : content_cases())
    EXPECT_EQ(git::may_hold_secrets(c.path, c.text), c.secret) << c.what << ":\n" << c.text;
}

// Only the start of a file is looked at; a key that the cut reaches before its body
// could show still counts, and one that ends a whole file without a body does not.
TEST(SecretContent, OnlyTheStartOfTheContentIsReadAndACutKeyCounts) {
  const std::string filler(git::kSecretHeadBytes, 'x');
  EXPECT_FALSE(git::may_hold_secrets("a.txt", filler + "\nTOKEN=ghp_" + mixed(36) + "\n"));
  const std::string marker = "\n-----BEGIN RSA PRIVATE KEY-----\n";
  const std::string cut = filler.substr(0, git::kSecretHeadBytes - marker.size()) + marker;
  EXPECT_TRUE(git::may_hold_secrets("a.txt", cut + mixed(64)));
  EXPECT_FALSE(git::may_hold_secrets("a.txt", "x" + marker));
}

TEST(SecretContent, AFileOnDiskIsReadForItsStart) {
  test_support::TempDir dir;
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir.path() / name) << text;
    return dir.path() / name;
  };
  EXPECT_TRUE(git::file_may_hold_secrets(
      "sa.json", write("sa.json", "{\"private_key\": \"" + mixed(64) + "\"}")));
  EXPECT_FALSE(git::file_may_hold_secrets("a.txt", write("a.txt", "plain\n")));
  EXPECT_TRUE(git::file_may_hold_secrets(".env", dir.path() / "missing"));
  EXPECT_FALSE(git::file_may_hold_secrets("missing", dir.path() / "missing"));
}

}  // namespace
