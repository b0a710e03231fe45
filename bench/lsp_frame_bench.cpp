// The CPU of sending a whole document to a language server on a change: the
// "textDocument/didChange" message of the 10,000-line C++ sample (about 1 MB) written as
// the writer thread writes it, beside the library's own dump() of the same message; and
// what one sync costs the UI thread, joining the text into the message or handing the
// writer a clone of the buffer, and the writer's encoding from that clone, of the same
// text again and after a key typed.
#include <benchmark/benchmark.h>

#include <string>

#include "lsp/json_write.h"
#include "lsp/messages.h"
#include "lsp/transport.h"
#include "text/buffer.h"

namespace {

std::string sample_text() {
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    text += "int function_" + std::to_string(i) + "(int value) { return value * " +
            std::to_string(i) + " + compute(items[" + std::to_string(i % 97) +
            "], \"label\"); }  // note " + std::to_string(i) + "\n";
  }
  return text;
}

core::Json did_change_message() {
  core::Json message = {{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"}};
  message["params"] = lsp::did_change_params("/tmp/project/sample.cpp", 7, sample_text());
  return message;
}

void BM_DidChangeWrite(benchmark::State& state) {
  const core::Json message = did_change_message();
  std::string body;
  for (auto _ : state) {
    body.clear();
    lsp::append_compact_json(body, message);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DidChangeWrite)->Unit(benchmark::kMillisecond);

void BM_DidChangeLibraryDump(benchmark::State& state) {
  const core::Json message = did_change_message();
  size_t size = 0;
  for (auto _ : state) {
    const std::string body = message.dump();
    size = body.size();
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_DidChangeLibraryDump)->Unit(benchmark::kMillisecond);

constexpr const char* kPath = "/tmp/project/sample.cpp";

// The sample as an edited buffer, its lines in many chunks.
text::Buffer sample_buffer() {
  text::Buffer buffer = text::Buffer::from_text(sample_text());
  buffer.insert({5000, 0}, "x");
  return buffer;
}

lsp::transport::Outgoing snapshot_message(const text::Buffer& buffer) {
  return {lsp::notification_message("textDocument/didChange", lsp::did_change_params(kPath, 7, {})),
          lsp::transport::TextSlot{lsp::did_change_text_at(), buffer}};
}

// The message is dropped outside the timing: the writer thread drops it.
void BM_SyncOnUiThreadJoiningText(benchmark::State& state) {
  const text::Buffer buffer = sample_buffer();
  for (auto _ : state) {
    lsp::transport::Outgoing message{
        lsp::notification_message("textDocument/didChange",
                                  lsp::did_change_params(kPath, 7, buffer.text())),
        std::nullopt};
    benchmark::DoNotOptimize(&message);
    state.PauseTiming();
    message = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SyncOnUiThreadJoiningText)->Unit(benchmark::kMicrosecond);

void BM_SyncOnUiThreadSnapshot(benchmark::State& state) {
  const text::Buffer buffer = sample_buffer();
  for (auto _ : state) {
    lsp::transport::Outgoing message = snapshot_message(buffer);
    benchmark::DoNotOptimize(&message);
    state.PauseTiming();
    message = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SyncOnUiThreadSnapshot)->Unit(benchmark::kMicrosecond);

void BM_DidChangeWriteFromSnapshot(benchmark::State& state) {
  const lsp::transport::Outgoing message = snapshot_message(sample_buffer());
  std::string body;
  for (auto _ : state) {
    lsp::transport::encode_body(body, message);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DidChangeWriteFromSnapshot)->Unit(benchmark::kMillisecond);

// The same after a character typed at the end of the file each time, as a sync after a
// key: the writer escapes anew only the chunk the key changed.
void BM_DidChangeWriteAfterTyping(benchmark::State& state) {
  text::Buffer buffer = sample_buffer();
  std::string body;
  for (auto _ : state) {
    buffer.insert({buffer.line_count() - 1, 0}, "x");
    const lsp::transport::Outgoing message = snapshot_message(buffer);
    lsp::transport::encode_body(body, message);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DidChangeWriteAfterTyping)->Unit(benchmark::kMillisecond);

}  // namespace
