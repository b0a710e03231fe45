// Markdown parsing of one assistant reply, as the panel does again on every streamed
// chunk: an ordinary reply and replies built to make a careless parser rescan the rest
// of the text for every marker. The reported complexity should be O(N) for each.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/markdown/parse.h"

namespace {

const char* const kReplyPiece =
    "## Changes to `parse_config`\n"
    "\n"
    "The loader now **validates** each key before it is *stored*, and reports the\n"
    "first bad one with its line. See [the notes](https://example.com/notes) and ~~old~~.\n"
    "\n"
    "1. Read the file with `read_text_file`.\n"
    "2. Parse it:\n"
    "   - tables become **sections**\n"
    "   - arrays keep their order\n"
    "\n"
    "> Note: a missing file still yields the defaults.\n"
    "\n"
    "```rust\n"
    "fn parse_config(text: &str) -> Result<Config> {\n"
    "    let table = text.parse::<Table>()?;\n"
    "    Ok(Config::from(table))\n"
    "}\n"
    "```\n"
    "\n";

// Each piece leaves something open that a naive scan would chase to the end of the text.
const char* const kHostilePiece =
    "*a _b ~~c **d [e `` f [g](h \\ i\n"
    "- item\n"
    "\n"
    "\n"
    "\n"
    "  continued [link](x *y\n";

std::string repeated_to(const char* piece, std::size_t size) {
  std::string text;
  while (text.size() < size) text += piece;
  return text;
}

void parse_text(benchmark::State& state, const char* piece) {
  const std::string text = repeated_to(piece, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ui::markdown::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

void BM_ParseReply(benchmark::State& state) {
  parse_text(state, kReplyPiece);
}

void BM_ParseHostileReply(benchmark::State& state) {
  parse_text(state, kHostilePiece);
}

// One whole paragraph of unmatched openers: every marker kind fails to find a closer.
void BM_ParseUnclosedMarkers(benchmark::State& state) {
  parse_text(state, "*x _y [z `` ~~w **v ");
}

}  // namespace

BENCHMARK(BM_ParseReply)->RangeMultiplier(4)->Range(4 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_ParseHostileReply)->RangeMultiplier(4)->Range(4 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_ParseUnclosedMarkers)->RangeMultiplier(4)->Range(4 << 10, 1 << 20)->Complexity();
