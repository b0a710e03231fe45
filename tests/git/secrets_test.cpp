#include "git/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    {".pypirc", ".pypirc", "pypirc.txt"},
    {"credentials", "aws/credentials", "credentials.txt"},
    {"credentials.json", "credentials.json", "credentials.json.md"},
    {"secrets.", "k8s/secrets.yaml", "src/secrets_test.cpp"},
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
      EXPECT_TRUE(git::may_hold_secrets(c->named)) << c->named;
      EXPECT_FALSE(git::may_hold_secrets(c->near_miss)) << c->near_miss;
    }
  }
}

TEST(SecretNames, APrivateKeyIsKnownByItsFirstLine) {
  const std::pair<const char*, bool> cases[] = {
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n", true},
      {"-----BEGIN RSA PRIVATE KEY-----\r\nMIIE\r\n", true},
      {"-----BEGIN PRIVATE KEY-----", true},
      {"-----BEGIN ENCRYPTED PRIVATE KEY-----\n", true},
      {"-----BEGIN CERTIFICATE-----\n", false},
      {"-----BEGIN PUBLIC KEY-----\n", false},
      {"# notes\n-----BEGIN RSA PRIVATE KEY-----\n", false},
      {"", false},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(git::starts_like_private_key(text), key) << text;
}

}  // namespace
