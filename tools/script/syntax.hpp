#pragma once
// The words of a scenario line, and literal values.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.hpp"

namespace dolvik::script {

// An error in the script itself: it fails the file at that line.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Token {
  enum class Kind { Word, String, Vector };
  Kind kind = Kind::Word;
  std::string text;  // a String's text unescaped; a Word or Vector as written
};

// Splits a line into words. A word with spaces is written in double quotes, with \", \\ and
// \n as escapes; quotes may also sit inside a word (@"A/B":Type.field). A parenthesised
// vector is one word. A # outside quotes starts a comment.
std::vector<Token> tokenize(std::string_view line);

// Reads "..." starting at s[pos] (which is the opening quote); pos ends after the closing one.
std::string readQuoted(std::string_view s, std::size_t& pos);

// 12, -3, 0.5, true, false, null, (x, y, z), (x, y, z, w), "text". Empty when the word is not
// a literal.
bool parseLiteral(const Token& t, Value& out);

}  // namespace dolvik::script
