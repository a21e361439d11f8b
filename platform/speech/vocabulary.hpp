#pragma once
// What the desktop recognizer can hear: a closed set of phrases (the catalogue's short names,
// the brands before them, and the view commands), each word with one or more pronunciations
// in the phones of the US English acoustic model. Words the pronouncing dictionary lacks
// (most model names are Norwegian) are pronounced by a few spelling rules; letters alone are
// spelled out, numbers read as an English speaker reads a model number ("three ten", "three
// hundred ten"). A word of the grammar is written as the catalogue writes it, lower-cased, so
// that what is recognized is what the model search looks for ("bjørn 8", "dø 45 p", "58-3").

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dolvik::speech {

// A pronouncing dictionary: word -> pronunciations (phones separated by spaces).
class Lexicon {
 public:
  // Adds the words of a CMU-style dictionary ("word PH ON ES", "word(2) ..."); false when the
  // file cannot be read.
  bool load(const std::filesystem::path& file);
  void add(const std::string& word, std::string phones);
  void replace(const std::string& word, std::vector<std::string> pronunciations);
  [[nodiscard]] const std::vector<std::string>* find(std::string_view word) const;
  [[nodiscard]] bool empty() const { return words_.empty(); }

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> words_;
};

// The ASCII spelling of a Latin word, lower-cased ("Bjørn" -> "bjorn", "Låg" -> "lag").
[[nodiscard]] std::string foldToAscii(std::string_view word);
// Lower-cases ASCII and the Latin-1 letters of UTF-8 text.
[[nodiscard]] std::string lowerLatin(std::string_view text);

// The pronunciations of one written word of a phrase, at most `limit` of them.
[[nodiscard]] std::vector<std::string> pronounce(const Lexicon& lexicon, std::string_view word, std::size_t limit = 6);
// How an English speaker reads a number written with these digits ("310": "three ten",
// "three hundred ten", "three one zero").
[[nodiscard]] std::vector<std::string> readNumber(const Lexicon& lexicon, std::string_view digits);

struct Vocabulary {
  std::vector<std::string> commands;  // phrases that switch the view
  std::vector<std::string> brands;    // words that may come before a model name
  std::vector<std::string> models;    // model short names
};

// The view commands the app listens for, in the catalogue's written form: "gyro",
// "gyroscope", "3d", "ra", "caméra", "réalité augmentée".
[[nodiscard]] std::vector<std::string> defaultCommands();
// The short names of the four groups of a catalogue file, in order; empty when unreadable.
[[nodiscard]] std::vector<std::string> catalogueShortNames(const std::filesystem::path& catalogueJson);

struct Grammar {
  std::string jsgf;                          // the grammar, words lower-cased as written
  std::string dictionary;                    // every word of it with its pronunciations, in the dictionary format
  std::vector<std::string> unpronounceable;  // words left out
};

// One phrase: a command or two, or a model name after an optional brand.
[[nodiscard]] Grammar buildGrammar(const Vocabulary& vocabulary, const Lexicon& lexicon);

}  // namespace dolvik::speech
