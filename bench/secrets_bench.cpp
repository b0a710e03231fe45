// What the look for secrets at the start of a file costs: the 64 KiB it reads of ordinary
// code (the program's own sources, no secret in them, so every shape is looked for to the
// end), of one long line of base64 (a bundle or a lock file), and the composer's look at
// an open editor of 10,000 lines, which joins the buffer's head first (it runs again
// after each edit while the assistant panel shows).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "git/secrets.h"
#include "text/buffer.h"

namespace {

namespace fs = std::filesystem;

// The program's own C++ sources, joined up to the size the look reads.
std::string code_head() {
  std::string out;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(ORVANE_SOURCE_DIR) / "src")) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out.append(std::istreambuf_iterator<char>(in), {});
    if (out.size() >= git::kSecretHeadBytes) break;
  }
  out.resize(git::kSecretHeadBytes);
  return out;
}

std::string base64_line() {
  constexpr std::string_view kCycle = "q7Lm2Xv9Kd4Rb8Tz3Wn6Hc1Yp5Gf0Js+/";
  std::string out;
  while (out.size() < git::kSecretHeadBytes) out += kCycle;
  out.resize(git::kSecretHeadBytes);
  return out;
}

void BM_SecretLookCode(benchmark::State& state) {
  const std::string text = code_head();
  for (auto _ : state) benchmark::DoNotOptimize(git::may_hold_secrets("src/a.cpp", text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SecretLookCode);

void BM_SecretLookBase64Line(benchmark::State& state) {
  const std::string text = base64_line();
  for (auto _ : state) benchmark::DoNotOptimize(git::may_hold_secrets("app.js", text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SecretLookBase64Line);

void BM_SecretLookOpenEditor(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 10'000; ++i)
    text +=
        "    let value_" + std::to_string(i) + " = compute(value, " + std::to_string(i) + ");\n";
  const text::Buffer buffer = text::Buffer::from_text(text);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        git::may_hold_secrets("src/a.rs", buffer.text_head(git::kSecretHeadBytes)));
}
BENCHMARK(BM_SecretLookOpenEditor)->Unit(benchmark::kMicrosecond);

}  // namespace
