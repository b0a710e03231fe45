// The ghost-text prompt around the cursor (a window of the file, an outline of what lies
// outside it, recent edits, problems and related files) and the reading of replies.
#include "ai/autocomplete.h"

#include <algorithm>
#include <array>

#include "ai/prompts/cleanup.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::autocomplete {

namespace {

// The system prompt spells this marker out in its own text, as it does the two tags below, so a
// change here must be made there too.
constexpr std::string_view kCursor = "<|cursor|>";
constexpr std::string_view kOpen = "<completion>";
constexpr std::string_view kClose = "</completion>";
// Both window sizes count bytes, not characters, and build_prompt then shortens each side to a
// line break where it finds one.
constexpr std::size_t kBefore = 9000;
constexpr std::size_t kAfter = 3500;
constexpr std::size_t kOutlineLines = 80;
constexpr std::size_t kLineChars = 160;
constexpr std::size_t kReplyLines = 80;

// parse_reply backs up several of these rules: it cuts a repeated line start (rule 1), drops text
// that already follows (rule 2) and fits the indentation (rule 3). A rule changed here may need
// its counterpart changed there.
constexpr std::string_view kSystem =
    "You are the autocomplete engine inside orvane, a code editor. You see a file with a "
    "<|cursor|> marker and predict exactly what the programmer will type there next. Your "
    "suggestion appears as ghost text; they accept it with Tab, so it has to be right and it "
    "has to fit.\n\nReply with the text to insert between <completion> and </completion>, and "
    "nothing else: no explanations, no markdown fences.\n\nRules:\n1. The insertion continues "
    "from the exact character before <|cursor|>. Never repeat text that is already before the "
    "cursor. If the code needs a line break at the cursor, start with one.\n2. The text after "
    "<|cursor|> already exists. Don't rewrite it; stop where it begins. If a closing brace, "
    "`end` or `)` already follows, don't add another.\n3. Match the file exactly: indentation "
    "(tabs or spaces, and the width), naming, quotes, error handling, comment style and "
    "idioms.\n4. Work out the intent from names, signatures, doc comments, TODOs, the user's "
    "recent edits and the code around the cursor. Use the functions, types, fields and helpers "
    "that exist in the context instead of inventing new ones. Keep it consistent with how the "
    "project already does things.\n5. Write real, finished code. Never write placeholders like "
    "`todo!()`, `pass`, `...` or \xE2\x80\x9Cimplement here\xE2\x80\x9D, and no comments "
    "explaining the suggestion.\n6. If you are not confident anything useful should go here, "
    "reply <completion></completion>.\n\nHow much to write:\n- Cursor on an empty line or body "
    "right after a function signature, a class or struct header, an opening brace, or a "
    "comment that describes what comes next: write the whole thing \xE2\x80\x94 the entire "
    "function body, every method or field the context implies, the complete block.\n- "
    "Otherwise, finish the current statement or expression, plus the next few lines only when "
    "they clearly follow (like the rest of an obvious pattern).\n- When the text after the "
    "cursor on its line isn't empty, complete only that line.";

bool is_blank_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_end_ws(std::string_view s) {
  return text::trim_end(s);
}

// Gives at least one line: "" gives one empty line and "a\n" gives "a" and "". join therefore
// restores the text exactly. The lines are views into `text`.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// Lines as a line iterator counts them: a final partial line counts, a final break adds none.
std::size_t count_lines(std::string_view text) {
  // For example "a\nb" and "a\nb\n" both count 2, where split_lines would give 2 and 3.
  if (text.empty()) return 0;
  std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return text.back() == '\n' ? n : n + 1;
}

// Steps back over UTF-8 continuation bytes (10xxxxxx), so a cut there never splits a character. A
// position at or past the end gives the size.
std::size_t char_start_at_or_before(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::string join(const std::vector<std::string_view>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::size_t leading_blank_len(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

// Rewrites only the leading whitespace of lines that hold the other kind of indent; the rest of
// the line is kept. A tab counts as four columns whatever the length of `indent`. With a tab
// indent, six leading spaces become one tab and two spaces.
std::string fit_indentation(std::string_view text, std::string_view indent) {
  std::vector<std::string_view> lines = split_lines(text);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    std::string_view line = lines[i];
    const std::size_t lead = leading_blank_len(line);
    std::string_view ws = line.substr(0, lead);
    std::size_t columns = 0;
    for (char c : ws) columns += c == '\t' ? 4 : 1;
    if (indent == "\t" && ws.find(' ') != std::string_view::npos) {
      out += std::string(columns / 4, '\t') + std::string(columns % 4, ' ');
      out += line.substr(lead);
    } else if (indent != "\t" && ws.find('\t') != std::string_view::npos) {
      out += std::string(columns, ' ');
      out += line.substr(lead);
    } else {
      out += line;
    }
  }
  return out;
}

}  // namespace

std::vector<ai::client::Message> build_prompt(const AutocompleteInput& in) {
  const std::string_view text = in.text;
  // A cursor past the end is treated as one at the end, which keeps the subtractions below from
  // wrapping around.
  const std::size_t cursor = std::min(in.cursor, text.size());
  std::size_t start = 0;
  // Moves the start past the first line break in the window, so that it opens with a whole line. A
  // cursor at 9000 still sees everything before it. When the 9000 bytes hold no break, the window
  // starts inside the long line, at a character boundary.
  if (cursor >= kBefore + 1) {
    start = char_start_at_or_before(text, cursor - kBefore);
    std::size_t nl = text.substr(start, cursor - start).find('\n');
    if (nl != std::string_view::npos) start += nl + 1;
  }
  std::size_t end = text.size();
  // The same on the other side: the window ends before its last line break, or at a character
  // boundary when it has none.
  if (text.size() - cursor >= kAfter + 1) {
    end = char_start_at_or_before(text, cursor + kAfter);
    std::size_t nl = text.substr(cursor, end - cursor).rfind('\n');
    if (nl != std::string_view::npos) end = cursor + nl;
  }

  std::string user;
  for (const auto& [path, content] : in.related_files) {
    user += "<related_file path=\"" + path + "\">\n" + std::string(trim_end_ws(content)) +
            "\n</related_file>\n\n";
  }
  // When the window covers the whole file this is empty, no declaration is found and the outline
  // block is left out.
  const std::string outside = std::string(text.substr(0, start)) + std::string(text.substr(end));
  std::vector<std::string> outline;
  for (std::string_view line : split_lines(outside)) {
    // The lines above the window come first, so they use up the limit before those below it.
    if (outline.size() >= kOutlineLines) break;
    if (!is_declaration_line(line)) continue;
    outline.emplace_back(text::take_chars(trim_end_ws(line), kLineChars));
  }
  if (!outline.empty()) {
    user += "<outline note=\"declarations elsewhere in " + std::string(in.path) + "\">\n";
    for (std::size_t i = 0; i < outline.size(); ++i) user += (i ? "\n" : "") + outline[i];
    user += "\n</outline>\n\n";
  }
  if (!in.recent_edits.empty()) {
    user += "<recent_edits note=\"what the user just changed in this file\">\n";
    for (const std::string& edit : in.recent_edits)
      user += std::string(trim_end_ws(edit)) + "\n---\n";
    user += "</recent_edits>\n\n";
  }
  if (!in.problems.empty()) {
    user += "<problems>\n";
    for (std::size_t i = 0; i < in.problems.size(); ++i) user += (i ? "\n" : "") + in.problems[i];
    user += "\n</problems>\n\n";
  }
  const std::string indent_words =
      in.indent == "\t" ? "tabs" : std::to_string(in.indent.size()) + " spaces";
  user += "<file path=\"" + std::string(in.path) + "\" language=\"" + std::string(in.language) +
          "\" indent=\"" + indent_words + "\">\n";
  if (start > 0)
    user += "[\xE2\x80\xA6 " + std::to_string(count_lines(text.substr(0, start))) +
            " lines above \xE2\x80\xA6]\n";
  // Nothing is added on either side of the marker, so the model sees the exact characters its
  // insertion must join.
  user += text.substr(start, cursor - start);
  user += kCursor;
  user += text.substr(cursor, end - cursor);
  if (end < text.size())
    user += "\n[\xE2\x80\xA6 " + std::to_string(count_lines(text.substr(end))) +
            " lines below \xE2\x80\xA6]";
  user += "\n</file>\n\n";
  user += in.multiline ? "Write what comes next at the cursor." : "Complete the current line only.";
  return {ai::client::Message::system(std::string(kSystem)), ai::client::Message::user(user)};
}

// Turns a raw reply into the text to insert, or "" when there is nothing to show. The order of
// steps matters: indentation is fitted before it is compared with the current line's, and the
// overlap is cut last, on the text as it would be inserted. With `partial` the reply is still
// growing, so an ending that may be an unfinished closing tag is held back.
std::string parse_reply(std::string_view reply, const CompletionContext& context, bool partial) {
  std::string body;
  if (std::size_t open = reply.find(kOpen); open != std::string_view::npos) {
    std::string_view rest = reply.substr(open + kOpen.size());
    if (std::size_t close = rest.find(kClose); close != std::string_view::npos) {
      rest = rest.substr(0, close);
    } else if (partial) {
      // Tries the longest beginning of the closing tag first, so "foo</comp" gives "foo" and no
      // piece of the tag flashes up as a suggestion.
      for (std::size_t n = kClose.size() - 1; n > 0; --n) {
        if (rest.ends_with(kClose.substr(0, n))) {
          rest.remove_suffix(n);
          break;
        }
      }
    }
    body = rest;
  } else {
    std::string_view lead = reply;
    while (!lead.empty() && is_blank_byte(lead.front())) lead.remove_prefix(1);
    // So far the reply may just be the start of the opening tag, such as "<compl", or still empty,
    // so nothing is shown yet. Any other reply without the tag is taken whole.
    if (partial && kOpen.starts_with(lead)) return "";
    body = reply;
  }
  std::string text = ai::prompts::strip_code_fence(body, partial);
  // Later steps split at '\n' alone and would leave a '\r' at the end of each line.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  // The cursor already stands on a line of its own, so a first line break would only leave that
  // line blank.
  if (text::is_blank(context.line_before) && text.starts_with('\n')) text.erase(0, 1);
  // Drops a retyped start of the line: with "    return " before the cursor, the reply "    return
  // x;" becomes "x;". A reply that equals that start is left alone, since nothing would remain of
  // it.
  std::string_view t = text::trim_start(context.line_before);
  if (!t.empty()) {
    std::string_view stripped = std::string_view(text).substr(leading_blank_len(text));
    if (stripped.starts_with(t) && stripped.size() > t.size())
      text = std::string(stripped.substr(t.size()));
  }
  text = fit_indentation(text, context.indent);
  // The line already holds its indentation, so the first line of the reply must not bring it
  // again. With four spaces before the cursor, "    foo();\n    bar();" becomes "foo();\n
  // bar();". Whitespace that differs from the line's is left as it is.
  if (!context.line_before.empty() && text::is_blank(context.line_before)) {
    const std::size_t n = std::min(context.line_before.size(), leading_blank_len(text));
    if (text.compare(0, n, context.line_before.substr(0, n)) == 0) text.erase(0, n);
  }
  if (!context.multiline) {
    if (std::size_t nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  }
  std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() > kReplyLines) {
    lines.resize(kReplyLines);
    // The lines are views into `text`; join builds its own string before the assignment replaces
    // what they point to.
    text = join(lines);
  }
  text = strip_overlap(text, context.text_after);
  // While the reply is growing, trailing whitespace stays, as it may separate this part from the
  // next.
  if (!partial) text = std::string(trim_end_ws(text));
  if (text::is_blank(text)) return "";
  return text;
}

// Cuts from the end of the suggestion what the file already has after the cursor. A suggestion of
// several lines is compared line by line, one of a single line character by character with the
// rest of the cursor's line.
std::string strip_overlap(std::string_view suggestion, std::string_view text_after) {
  const std::string_view rest_line = text_after.substr(0, text_after.find('\n'));
  if (suggestion.find('\n') != std::string_view::npos) {
    std::vector<std::string_view> following;
    // Collects up to eight lines that aren't blank, trimmed, so that neither spacing nor
    // indentation hides a match. The rest of the cursor's line comes first when it isn't blank.
    for (std::string_view line : split_lines(text_after)) {
      if (following.size() >= 8) break;
      if (!text::is_blank(line)) following.push_back(text::trim(line));
    }
    std::vector<std::string_view> lines = split_lines(suggestion);
    while (!lines.empty() && text::is_blank(lines.back())) lines.pop_back();
    // Looks for the longest tail of the suggestion that equals the beginning of the following
    // lines. With "}" next in the file, "foo();\n}" loses its last line. A shorter match tried
    // first could leave repeated lines behind.
    for (std::size_t k = std::min(lines.size(), following.size()); k > 0; --k) {
      bool same = true;
      for (std::size_t i = 0; i < k && same; ++i)
        same = text::trim(lines[lines.size() - k + i]) == following[i];
      if (same) {
        lines.resize(lines.size() - k);
        break;
      }
    }
    std::string_view rest = text::trim(rest_line);
    if (!lines.empty() && !rest.empty() && text::trim(lines.back()) == rest) lines.pop_back();
    std::string out = join(lines);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    return out;
  }
  const std::string_view r = trim_end_ws(rest_line);
  // Tries ever shorter beginnings of the rest of the line, one whole character less each time.
  // With ");" after the cursor, "a, b)" doesn't end in ");" but does in ")", so "a, b" remains.
  for (std::size_t n = r.size(); n > 0; n = char_start_at_or_before(r, n - 1)) {
    if (suggestion.ends_with(r.substr(0, n)))
      return std::string(suggestion.substr(0, suggestion.size() - n));
  }
  return std::string(suggestion);
}

// Guesses from the first word alone, without parsing, whether a line declares something;
// build_prompt fills its outline with the lines that pass.
bool is_declaration_line(std::string_view line) {
  std::size_t lead = 0;
  // Measures the indent in bytes and stops at the ninth, so deeply nested lines are rejected
  // without being read further. Eight spaces or eight tabs still pass.
  while (lead < line.size() && lead <= 8) {
    // Spaces and tabs, most indents, without decoding.
    if (line[lead] == ' ' || line[lead] == '\t') {
      ++lead;
      continue;
    }
    text::Decoded d = text::decode_at(line, lead);
    if (!text::is_white_space(d.code_point)) break;
    lead += d.length;
  }
  if (lead > 8) return false;
  const std::string_view t = line.substr(lead);
  // The comparison at the end reads t[0], so an empty rest must be gone by then.
  if (t.empty()) return false;
  if (t.starts_with('@')) return true;
  // The trailing spaces keep longer words out: "def " doesn't match "default".
  static constexpr std::array<std::string_view, 23> kStarts = {
      "fn ",     "pub ",       "pub(",   "async fn",  "struct ",   "mod ",
      "def ",    "enum ",      "trait ", "impl ",     "impl<",     "type ",
      "const ",  "static ",    "class ", "async def", "function ", "local function ",
      "export ", "interface ", "func ",  "module ",   "#[derive",
  };
  // A file's outline scans every line: most differ at the first byte.
  return std::any_of(kStarts.begin(), kStarts.end(),
                     [&](std::string_view s) { return s[0] == t[0] && t.starts_with(s); });
}

}  // namespace ai::autocomplete
