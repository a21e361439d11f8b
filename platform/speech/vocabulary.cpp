#include "platform/speech/vocabulary.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace dolvik::speech {

namespace {

constexpr const char* kOnes[] = {
    "Z IH R OW",  "W AH N",       "T UW",          "TH R IY",       "F AO R",          "F AY V",
    "S IH K S",   "S EH V AH N",  "EY T",          "N AY N",        "T EH N",          "IH L EH V AH N",
    "T W EH L V", "TH ER T IY N", "F AO R T IY N", "F IH F T IY N", "S IH K S T IY N", "S EH V AH N T IY N",
    "EY T IY N",  "N AY N T IY N"};
constexpr const char* kTens[] = {"",
                                 "",
                                 "T W EH N T IY",
                                 "TH ER D IY",
                                 "F AO R T IY",
                                 "F IH F T IY",
                                 "S IH K S T IY",
                                 "S EH V AH N T IY",
                                 "EY T IY",
                                 "N AY N T IY"};
constexpr const char* kOh = "OW";
constexpr const char* kHundred = "HH AH N D R AH D";
constexpr const char* kThousand = "TH AW Z AH N D";

// The letters' names, as one spells a reference.
constexpr const char* kLetters[] = {"EY",
                                    "B IY",
                                    "S IY",
                                    "D IY",
                                    "IY",
                                    "EH F",
                                    "JH IY",
                                    "EY CH",
                                    "AY",
                                    "JH EY",
                                    "K EY",
                                    "EH L",
                                    "EH M",
                                    "EH N",
                                    "OW",
                                    "P IY",
                                    "K Y UW",
                                    "AA R",
                                    "EH S",
                                    "T IY",
                                    "Y UW",
                                    "V IY",
                                    "D AH B AH L Y UW",
                                    "EH K S",
                                    "W AY",
                                    "Z IY"};

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

void addUnique(std::vector<std::string>& out, std::string v, std::size_t limit) {
  if (v.empty() || out.size() >= limit) return;
  if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(std::move(v));
}

// 0 to 99 in words.
std::string below100(int n) {
  if (n < 20) return kOnes[n];
  return n % 10 == 0 ? std::string(kTens[n / 10]) : join(kTens[n / 10], kOnes[n % 10]);
}

// 0 to 9999 as a cardinal ("one thousand two hundred").
std::string cardinal(int n) {
  std::string out;
  if (n >= 1000) out = join(kOnes[n / 1000], kThousand), n %= 1000;
  if (n >= 100) out = join(out, join(kOnes[n / 100], kHundred)), n %= 100;
  if (n > 0 || out.empty()) out = join(out, below100(n));
  return out;
}

bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y'; }

// A few spelling rules for names the dictionary lacks, read the way a Scandinavian name is
// read aloud by most: every letter sounded, j as y, a final e as a schwa.
std::string spellingRules(const std::string& w) {
  std::string out;
  auto emit = [&](const char* phones) { out = join(out, phones); };
  const std::size_t n = w.size();
  for (std::size_t i = 0; i < n;) {
    auto at = [&](std::string_view s) { return w.compare(i, s.size(), s) == 0; };
    const char c = w[i];
    const char next = i + 1 < n ? w[i + 1] : '\0';
    if (at("sch")) {
      emit("S K");
      i += 3;
      continue;
    }
    if (at("tion")) {
      emit("SH AH N");
      i += 4;
      continue;
    }
    if (at("ck")) {
      emit("K");
      i += 2;
      continue;
    }
    if (at("ch")) {
      emit("K");
      i += 2;
      continue;
    }
    if (at("sh")) {
      emit("SH");
      i += 2;
      continue;
    }
    if (at("th")) {
      emit("T");
      i += 2;
      continue;
    }
    if (at("ph")) {
      emit("F");
      i += 2;
      continue;
    }
    if (at("ng")) {
      emit("NG");
      i += 2;
      continue;
    }
    if (at("kj")) {
      emit("SH");
      i += 2;
      continue;
    }
    if (i == 0 && (at("hj") || at("gj"))) {
      emit("Y");
      i += 2;
      continue;
    }
    if (at("ei") || at("ey")) {
      emit("EY");
      i += 2;
      continue;
    }
    if (at("ee") || at("ie")) {
      emit("IY");
      i += 2;
      continue;
    }
    if (at("ai")) {
      emit("AY");
      i += 2;
      continue;
    }
    if (at("au")) {
      emit("AW");
      i += 2;
      continue;
    }
    if (at("oo") || at("ou")) {
      emit("UW");
      i += 2;
      continue;
    }
    if (at("oy") || at("oi")) {
      emit("OY");
      i += 2;
      continue;
    }
    if (!isVowel(c) && next == c) {
      ++i;
      continue;
    }  // doubled consonants sound once
    const bool last = i + 1 == n;
    switch (c) {
      case 'a':
        emit("AA");
        break;
      case 'e':
        emit(last ? "AH" : "EH");
        break;
      case 'i':
        emit(last ? "IY" : "IH");
        break;
      case 'o':
        emit("OW");
        break;
      case 'u':
        emit(last ? "UW" : "UH");
        break;
      case 'y':
        emit(i == 0 && isVowel(next) ? "Y" : "IH");
        break;
      case 'b':
        emit("B");
        break;
      case 'c':
        emit(next == 'e' || next == 'i' || next == 'y' ? "S" : "K");
        break;
      case 'd':
        emit("D");
        break;
      case 'f':
        emit("F");
        break;
      case 'g':
        emit("G");
        break;
      case 'h':
        emit("HH");
        break;
      case 'j':
        emit("Y");
        break;
      case 'k':
        emit("K");
        break;
      case 'l':
        emit("L");
        break;
      case 'm':
        emit("M");
        break;
      case 'n':
        emit("N");
        break;
      case 'p':
        emit("P");
        break;
      case 'q':
        emit("K");
        break;
      case 'r':
        emit("R");
        break;
      case 's':
        emit("S");
        break;
      case 't':
        emit("T");
        break;
      case 'v':
        emit("V");
        break;
      case 'w':
        emit("V");
        break;
      case 'x':
        emit("K S");
        break;
      case 'z':
        emit("Z");
        break;
      default:
        break;
    }
    ++i;
  }
  return out;
}

std::string spellLetters(const std::string& w) {
  std::string out;
  for (char c : w) {
    if (c >= 'a' && c <= 'z') out = join(out, kLetters[c - 'a']);
  }
  return out;
}

std::vector<std::string> pronounceLetters(const Lexicon& lexicon, const std::string& written, std::size_t limit) {
  const std::string w = foldToAscii(written);
  std::vector<std::string> out;
  if (w.size() == 1) {
    addUnique(out, spellLetters(w), limit);
    return out;
  }
  if (const auto* known = lexicon.find(w)) {
    for (const auto& p : *known) addUnique(out, p, std::min<std::size_t>(limit, 3));
  }
  // A short word may be a reference spelled out ("GI", "PI") as well as a word.
  if (w.size() <= 3) addUnique(out, spellLetters(w), limit);
  if (out.empty() || w != written) addUnique(out, spellingRules(w), limit);
  return out;
}

enum class Run { Letters, Digits, Other };

Run kindOf(unsigned char c) {
  if (c >= '0' && c <= '9') return Run::Digits;
  if (c >= 0x80 || std::isalpha(c)) return Run::Letters;
  return Run::Other;
}

}  // namespace

// ---------------------------------------------------------------- lexicon

bool Lexicon::load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || space == 0) continue;
    std::string word = line.substr(0, space);
    if (auto paren = word.find('('); paren != std::string::npos && paren > 0) word.erase(paren);
    std::string phones = line.substr(space + 1);
    while (!phones.empty() && (phones.front() == ' ' || phones.front() == '\t')) phones.erase(0, 1);
    while (!phones.empty() && (phones.back() == ' ' || phones.back() == '\r')) phones.pop_back();
    if (!phones.empty()) add(word, std::move(phones));
  }
  return true;
}

void Lexicon::add(const std::string& word, std::string phones) { words_[word].push_back(std::move(phones)); }

void Lexicon::replace(const std::string& word, std::vector<std::string> pronunciations) {
  words_[word] = std::move(pronunciations);
}

const std::vector<std::string>* Lexicon::find(std::string_view word) const {
  auto it = words_.find(word);
  return it == words_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- spelling

std::string lowerLatin(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(std::tolower(c));
    } else if (c == 0xC3 && i + 1 < text.size()) {
      // U+00C0..U+00DE (but U+00D7) lower by adding 0x20 to the second byte.
      auto d = static_cast<unsigned char>(text[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) d = static_cast<unsigned char>(d + 0x20);
      out += static_cast<char>(c);
      out += static_cast<char>(d);
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string foldToAscii(std::string_view word) {
  const std::string lower = lowerLatin(word);
  std::string out;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const auto c = static_cast<unsigned char>(lower[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    if (c != 0xC3 || i + 1 >= lower.size()) continue;  // outside Latin-1: left out
    const auto d = static_cast<unsigned char>(lower[++i]);
    if (d >= 0xA0 && d <= 0xA5)
      out += 'a';
    else if (d == 0xA6)
      out += "ae";
    else if (d == 0xA7)
      out += 'c';
    else if (d >= 0xA8 && d <= 0xAB)
      out += 'e';
    else if (d >= 0xAC && d <= 0xAF)
      out += 'i';
    else if (d == 0xB1)
      out += 'n';
    else if ((d >= 0xB2 && d <= 0xB6) || d == 0xB8)
      out += 'o';
    else if (d >= 0xB9 && d <= 0xBC)
      out += 'u';
    else if (d == 0xBD || d == 0xBF)
      out += 'y';
    else if (d == 0x9F)
      out += "ss";
  }
  return out;
}

std::vector<std::string> readNumber(const Lexicon& /*lexicon*/, std::string_view digits) {
  std::vector<std::string> out;
  constexpr std::size_t kLimit = 4;
  if (digits.empty() || digits.size() > 4) {
    std::string each;
    for (char d : digits) each = join(each, kOnes[d - '0']);
    addUnique(out, each, kLimit);
    return out;
  }
  const int n = std::stoi(std::string(digits));
  if (digits.front() == '0' && digits.size() > 1) {
    // "06": "oh six", "zero six", "six".
    std::string oh = kOh, zero = kOnes[0];
    for (char d : digits.substr(1)) oh = join(oh, kOnes[d - '0']), zero = join(zero, kOnes[d - '0']);
    addUnique(out, oh, kLimit);
    addUnique(out, zero, kLimit);
    addUnique(out, cardinal(n), kLimit);
    return out;
  }
  if (digits.size() == 3 && n % 100 != 0) {
    // "310": "three ten"; "405": "four oh five".
    const int rest = n % 100;
    addUnique(out, join(kOnes[n / 100], rest < 10 ? join(kOh, kOnes[rest]) : below100(rest)), kLimit);
  }
  if (digits.size() == 4 && n % 100 == 0 && n >= 1100) addUnique(out, join(below100(n / 100), kHundred), kLimit);
  addUnique(out, cardinal(n), kLimit);
  if (digits.size() >= 2) {
    std::string each;
    for (char d : digits) each = join(each, kOnes[d - '0']);
    addUnique(out, each, kLimit);
  }
  return out;
}

std::vector<std::string> pronounce(const Lexicon& lexicon, std::string_view word, std::size_t limit) {
  // Runs of letters, digits and marks, each read on its own; the readings are combined.
  std::vector<std::string> combined{""};
  std::size_t i = 0;
  while (i < word.size()) {
    const Run kind = kindOf(static_cast<unsigned char>(word[i]));
    std::size_t j = i;
    while (j < word.size() && kindOf(static_cast<unsigned char>(word[j])) == kind) ++j;
    const std::string run(word.substr(i, j - i));
    i = j;
    std::vector<std::string> readings;
    if (kind == Run::Letters) {
      readings = pronounceLetters(lexicon, run, limit);
    } else if (kind == Run::Digits) {
      readings = readNumber(lexicon, run);
    } else if (run == "-") {
      readings = {"", "D AE SH"};  // "58-3": the dash said or not
    } else {
      continue;  // other marks are not said
    }
    if (readings.empty()) return {};
    std::vector<std::string> next;
    for (const auto& a : combined) {
      for (const auto& b : readings) addUnique(next, join(a, b), limit);
    }
    combined = std::move(next);
  }
  if (combined.size() == 1 && combined[0].empty()) return {};
  return combined;
}

// ---------------------------------------------------------------- vocabulary and grammar

std::vector<std::string> defaultCommands() { return {"gyro", "gyroscope", "3d", "ra", "caméra", "réalité augmentée"}; }

std::vector<std::string> catalogueShortNames(const std::filesystem::path& catalogueJson) {
  std::vector<std::string> out;
  std::ifstream in(catalogueJson);
  if (!in) return out;
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  for (const char* key : {"catalogueModels", "catalogueModelsMirel", "catalogueModelsOvra", "catalogueModelsKesta"}) {
    auto list = doc.find(key);
    if (list == doc.end() || !list->is_array()) continue;
    for (const auto& record : *list) {
      if (!record.is_object()) continue;
      auto name = record.find("nameShort");
      if (name != record.end() && name->is_string()) out.push_back(name->get<std::string>());
    }
  }
  return out;
}

namespace {

std::vector<std::string> words(const std::string& phrase) {
  std::vector<std::string> out;
  std::istringstream in(phrase);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// JSGF reserves these; a word holding one cannot be a token.
bool jsgfToken(const std::string& w) { return w.find_first_of("=;|*+<>()[]{}/\\\"#") == std::string::npos; }

}  // namespace

Grammar buildGrammar(const Vocabulary& vocabulary, const Lexicon& lexicon) {
  Grammar g;
  std::map<std::string, std::vector<std::string>> dict;
  std::set<std::string> refused;
  // A phrase is kept when every word of it can be said.
  auto phrase = [&](const std::string& text) -> std::string {
    std::vector<std::string> ws = words(lowerLatin(text));
    if (ws.empty()) return {};
    for (const auto& w : ws) {
      if (dict.count(w)) continue;
      std::vector<std::string> p = jsgfToken(w) ? pronounce(lexicon, w) : std::vector<std::string>{};
      if (p.empty()) {
        if (refused.insert(w).second) g.unpronounceable.push_back(w);
        return {};
      }
      dict[w] = std::move(p);
    }
    std::string out;
    for (const auto& w : ws) out += (out.empty() ? "" : " ") + w;
    return out;
  };
  auto rule = [&](const std::vector<std::string>& phrases) {
    std::set<std::string> seen;
    std::string body;
    for (const auto& p : phrases) {
      std::string t = phrase(p);
      if (t.empty() || !seen.insert(t).second) continue;
      body += (body.empty() ? "" : " | ") + t;
    }
    return body;
  };
  const std::string commands = rule(vocabulary.commands);
  const std::string brands = rule(vocabulary.brands);
  const std::string models = rule(vocabulary.models);
  std::string alternatives;
  g.jsgf = "#JSGF V1.0;\ngrammar dolvik;\n";
  if (!commands.empty()) {
    g.jsgf += "<command> = " + commands + ";\n";
    alternatives = "<command> [<command>]";
  }
  if (!models.empty()) {
    if (!brands.empty()) g.jsgf += "<brand> = " + brands + ";\n";
    g.jsgf += "<model> = " + models + ";\n";
    alternatives += std::string(alternatives.empty() ? "" : " | ") + (brands.empty() ? "" : "[<brand>] ") + "<model>";
  }
  g.jsgf += "public <phrase> = " + (alternatives.empty() ? std::string("<VOID>") : alternatives) + ";\n";
  for (const auto& [w, prons] : dict) {
    for (std::size_t i = 0; i < prons.size(); ++i) {
      g.dictionary += w + (i == 0 ? "" : "(" + std::to_string(i + 1) + ")") + " " + prons[i] + "\n";
    }
  }
  return g;
}

}  // namespace dolvik::speech
