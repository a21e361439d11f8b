/*
 * Turns a script line into tokens, and single tokens into values, in two separate steps. tokenize
 * picks a token's kind from its first character and leaves numbers and keywords as plain words;
 * parseLiteral later decides whether such a word is a value. Both quoted forms go through
 * readQuoted, which moves the caller's position forward. Malformed quotes, parentheses and vectors
 * throw ScriptError, while a word that is no literal only yields false.
 */
#include "tools/script/syntax.hpp"

#include <charconv>
#include <cmath>

namespace dolvik::script {

// The caller must make sure s[pos] is a quote, because it is skipped unchecked. Running out of
// input, even right after a backslash, throws.
std::string readQuoted(std::string_view s, std::size_t& pos) {
  std::string out;
  ++pos;  // opening quote
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return out;
    if (c == '\\') {
      if (pos >= s.size()) break;
      char e = s[pos++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case 'n':
          out += '\n';
          break;
        default:
          throw ScriptError(std::string("unknown escape \\") + e);
      }
    } else {
      out += c;
    }
  }
  throw ScriptError("unterminated quotes");
}

std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> out;
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (i < line.size()) {
    if (isSpace(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    Token t;
    if (line[i] == '"') {
      std::size_t start = i;
      std::string s = readQuoted(line, i);
      // Whatever touches the closing quote decides the kind: "a b" alone becomes a String without
      // its quotes, while "a b":x becomes a Word that keeps them, so the unescaped s is dropped.
      if (i < line.size() && !isSpace(line[i]) && line[i] != '#') {
        // A quoted part followed by more of a word: keep it as written.
        std::size_t end = i;
        while (end < line.size() && !isSpace(line[end])) {
          if (line[end] == '"') {
            std::size_t q = end;
            readQuoted(line, q);
            end = q;
          } else {
            ++end;
          }
        }
        t.kind = Token::Kind::Word;
        t.text = std::string(line.substr(start, end - start));
        i = end;
      } else {
        t.kind = Token::Kind::String;
        t.text = std::move(s);
      }
      out.push_back(std::move(t));
      continue;
    }
    if (line[i] == '(') {
      // The first ')' ends the vector, so (1, 2)x gives a Vector and then the Word x.
      std::size_t end = line.find(')', i);
      if (end == std::string_view::npos) throw ScriptError("unclosed parenthesis");
      t.kind = Token::Kind::Vector;
      t.text = std::string(line.substr(i, end - i + 1));
      i = end + 1;
      out.push_back(std::move(t));
      continue;
    }
    std::size_t start = i;
    // A # met here stays in the word: a#b is one token.
    while (i < line.size() && !isSpace(line[i])) {
      if (line[i] == '"') {
        readQuoted(line, i);  // quotes inside a word: skip over them, keep them
      } else {
        ++i;
      }
    }
    t.kind = Token::Kind::Word;
    t.text = std::string(line.substr(start, i - start));
    out.push_back(std::move(t));
  }
  return out;
}

namespace {

// The whole text must be consumed, so 12px fails. An integer too large for 64 bits also fails
// instead of becoming a double. On false, out is untouched.
bool parseNumber(std::string_view s, Value& out) {
  if (s.empty()) return false;
  bool decimal = s.find_first_of(".eE") != std::string_view::npos;
  if (!decimal) {
    std::int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
      out = Value(v);
      return true;
    }
    return false;
  }
  double d = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), d);
  if (r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(d)) {
    out = Value(d);
    return true;
  }
  return false;
}

}  // namespace

bool parseLiteral(const Token& t, Value& out) {
  if (t.kind == Token::Kind::String) {
    out = Value(t.text);
    return true;
  }
  if (t.kind == Token::Kind::Vector) {
    std::string_view inner(t.text);
    // Relies on tokenize keeping both parentheses in the text; a shorter text would make the
    // length wrap around.
    inner = inner.substr(1, inner.size() - 2);
    double comps[4];
    int n = 0;
    std::size_t start = 0;
    // The <= lets a trailing comma be seen: for (1,2,) start reaches the end, the part is empty
    // and the vector is rejected.
    while (start <= inner.size()) {
      std::size_t comma = inner.find(',', start);
      if (comma == std::string_view::npos) comma = inner.size();
      std::string_view part = inner.substr(start, comma - start);
      while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
      while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
      Value v;
      // The count is tested first, so a fifth component throws before it could be written past
      // comps.
      if (n >= 4 || !parseNumber(part, v)) throw ScriptError("bad vector " + t.text);
      comps[n++] = v.asNumber();
      start = comma + 1;
      if (comma == inner.size()) break;
    }
    if (n < 2) throw ScriptError("bad vector " + t.text);
    out = Value::vector(comps, n);
    return true;
  }
  const std::string& w = t.text;
  if (w == "true") {
    out = Value(true);
    return true;
  }
  if (w == "false") {
    out = Value(false);
    return true;
  }
  if (w == "null") {
    out = Value();
    return true;
  }
  return parseNumber(w, out);
}

}  // namespace dolvik::script
