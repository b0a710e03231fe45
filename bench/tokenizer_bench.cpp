// Tokenizer throughput over large real sources found on this machine: the C++ headers
// of libstdc++ and Qt, the JavaScript of the installed npm packages, and the Python
// standard library. A source that is missing is skipped with a message.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/language.h"
#include "syntax/tokenizer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCorpusBytes = std::size_t{32} << 20;

// The text of one language's sources, split into lines once.
struct Corpus {
  std::string text;
  std::vector<std::string_view> lines;
};

bool wanted(const fs::path& file, std::string_view kind) {
  std::string ext = file.extension().string();
  if (kind == "cpp") return ext.empty() || ext == ".h" || ext == ".hpp" || ext == ".tcc";
  if (kind == "js") return ext == ".js" || ext == ".mjs" || ext == ".cjs";
  return ext == ".py";
}

Corpus load(const std::vector<fs::path>& roots, std::string_view kind) {
  Corpus c;
  for (const fs::path& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator() && c.text.size() < kCorpusBytes;
         it.increment(ec)) {
      if (!it->is_regular_file(ec) || !wanted(it->path(), kind)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream data;
      data << in.rdbuf();
      c.text += data.str();
      c.text += '\n';
    }
  }
  std::string_view all = c.text;
  for (std::size_t begin = 0; begin < all.size();) {
    std::size_t nl = all.find('\n', begin);
    if (nl == std::string_view::npos) nl = all.size();
    c.lines.push_back(all.substr(begin, nl - begin));
    begin = nl + 1;
  }
  return c;
}

const syntax::Language& named(std::string_view name) {
  for (const syntax::Language& l : syntax::all_languages())
    if (l.name == name) return l;
  return syntax::all_languages()[0];
}

// Every line of the corpus through `line(language, text, state)`, which gives the state
// at the line's end, in the language named.
template <class Line>
void each_line(benchmark::State& state, const Corpus& corpus, std::string_view language,
               Line line) {
  if (corpus.text.empty()) {
    state.SkipWithError("no sources of this kind on this machine");
    return;
  }
  const syntax::Language& lang = named(language);
  for (auto _ : state) {
    syntax::LineState line_state;
    for (std::string_view text : corpus.lines) line_state = line(lang, text, line_state);
    benchmark::DoNotOptimize(line_state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.text.size()));
  state.counters["MiB"] = static_cast<double>(corpus.text.size()) / (1 << 20);
}

void tokenize(benchmark::State& state, const Corpus& corpus, std::string_view language) {
  each_line(state, corpus, language,
            [](const syntax::Language& lang, std::string_view text, syntax::LineState start) {
              syntax::LineHighlight h = syntax::highlight_line(lang, text, start);
              benchmark::DoNotOptimize(h.spans.data());
              return h.state;
            });
}

// The states alone, as a scan of the states at the lines' starts makes them.
void end_states(benchmark::State& state, const Corpus& corpus, std::string_view language) {
  each_line(state, corpus, language, syntax::end_state);
}

const Corpus& cpp_headers() {
  static const Corpus corpus =
      load({"/usr/include/c++/12", "/usr/include/x86_64-linux-gnu/qt6"}, "cpp");
  return corpus;
}

void BM_TokenizeCppHeaders(benchmark::State& state) {
  tokenize(state, cpp_headers(), "C++");
}

void BM_EndStatesCppHeaders(benchmark::State& state) {
  end_states(state, cpp_headers(), "C++");
}

void BM_TokenizeJavaScript(benchmark::State& state) {
  static const Corpus corpus = load({"/usr/share/nodejs", "/usr/lib/node_modules"}, "js");
  tokenize(state, corpus, "JavaScript");
}

void BM_TokenizePython(benchmark::State& state) {
  static const Corpus corpus = [] {
    std::vector<fs::path> roots;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib", ec))
      if (entry.path().filename().string().starts_with("python3")) roots.push_back(entry.path());
    return load(roots, "py");
  }();
  tokenize(state, corpus, "Python");
}

}  // namespace

BENCHMARK(BM_TokenizeCppHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndStatesCppHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeJavaScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizePython)->Unit(benchmark::kMillisecond);
