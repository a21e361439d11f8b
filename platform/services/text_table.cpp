/*
 * Reads CSV files of translated texts into one map from key to language to text, and answers
 * lookups from it. Loading goes from folder to file to line: a file's header row decides which
 * language each later cell belongs to, and a row that does not fit is recorded as a problem while
 * loading goes on. All files share one key space, so the first definition in path order wins.
 * installTextTable loads the folder first, then reports the problems and registers the table.
 */
#include "platform/services/text_table.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/services/services.hpp"

namespace dolvik {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kLanguages = {"FR", "EN", "IT", "SP"};

// One line's cells, or the reason it cannot be read. Quoted cells follow RFC 4180; "\n" and
// "\\" are the only escapes, in quoted and unquoted cells alike.
struct Cells {
  std::vector<std::string> cells;
  std::string error;
};

// Splits one line that has already been cut at its newline, so a quoted cell cannot span lines; a
// line break in a text is written as \n. When error is set, cells holds only what was read before
// the fault and must not be used.
Cells splitLine(std::string_view line) {
  Cells out;
  std::string cell;
  std::size_t i = 0;
  // Called with the character after a backslash. On false the error is already set and the caller
  // only has to return.
  auto unescape = [&](char next) -> bool {
    if (next == 'n') {
      cell += '\n';
    } else if (next == '\\') {
      cell += '\\';
    } else {
      out.error = std::string("unknown escape \\") + next;
      return false;
    }
    return true;
  };
  while (true) {
    cell.clear();
    // A quote opens a quoted cell only as the cell's very first character; after a leading space
    // it counts as a quote inside an unquoted cell and is refused.
    if (i < line.size() && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          // A doubled quote stands for one quote character: "a""b" reads as a"b. A single one
          // closes the cell.
          if (i < line.size() && line[i] == '"') {
            cell += '"';
            ++i;
          } else {
            closed = true;
            break;
          }
        } else if (c == '\\') {
          // A backslash as the last character leaves the cell open, so it is reported as an
          // unclosed quote.
          if (i >= line.size()) break;
          if (!unescape(line[i++])) return out;
        } else {
          cell += c;
        }
      }
      if (!closed) {
        out.error = "unclosed quote";
        return out;
      }
      if (i < line.size() && line[i] != ',') {
        out.error = "text after a closing quote";
        return out;
      }
    } else {
      while (i < line.size() && line[i] != ',') {
        char c = line[i++];
        if (c == '"') {
          out.error = "a quote inside an unquoted cell";
          return out;
        }
        if (c == '\\') {
          if (i >= line.size()) {
            out.error = "a backslash at the end of the line";
            return out;
          }
          if (!unescape(line[i++])) return out;
        } else {
          cell += c;
        }
      }
    }
    out.cells.push_back(cell);
    // The end is tested after the cell is stored, so a trailing comma still yields a last, empty
    // cell: k,a, gives three cells.
    if (i >= line.size()) return out;
    ++i;  // the comma
  }
}

// An empty line counts as blank too, which is what lets the caller look at line.front() after this
// test.
bool isBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

void TextTable::loadFolder(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".csv") files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes it predictable which file wins a
  // repeated key.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    // A link in the folder, or the folder itself, may point anywhere; only files that stay
    // inside the asset folder are read.
    std::string why;
    if (AssetDatabase::confine(dir.parent_path(), (dir.filename() / file.filename()).string(), why).empty()) {
      problem("texts/" + file.filename().string(), 0, "not read: " + why);
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Tests the input stream, not text: inserting an empty file sets the failure bit on text only,
    // so an empty file goes on to loadText and is reported there as having no header line.
    if (!in) {
      problem(file.filename().string(), 0, "cannot be read");
      continue;
    }
    loadText(text.str(), "texts/" + file.filename().string());
  }
}

void TextTable::loadText(std::string_view text, const std::string& file) {
  std::vector<std::optional<std::string>> columns;  // language code of each cell after the key
  bool haveHeader = false;
  int lineNo = 0;
  std::size_t pos = 0;
  if (text.starts_with("\xEF\xBB\xBF")) pos = 3;  // a byte-order mark some editors add
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // Files with CRLF line ends would otherwise keep the carriage return in their last cell.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (isBlank(line) || line.front() == '#') {
      if (end == text.size()) break;
      continue;
    }
    Cells row = splitLine(line);
    // A malformed line before the header leaves haveHeader false, so the next readable line is
    // taken as the header.
    if (!row.error.empty()) {
      problem(file, lineNo, row.error);
    } else if (!haveHeader) {
      if (row.cells.empty() || row.cells[0] != "key") {
        problem(file, lineNo, "the header must start with \"key\"; the file is skipped");
        return;
      }
      for (std::size_t c = 1; c < row.cells.size(); ++c) {
        const std::string& code = row.cells[c];
        if (std::find(kLanguages.begin(), kLanguages.end(), code) == kLanguages.end()) {
          problem(file, lineNo, "unknown language column \"" + code + "\"; its texts are skipped");
          // An empty placeholder keeps columns lined up with the cells. With the header
          // key,FR,XX,EN the columns are FR, none, EN, so cell 2 of a row is ignored and cell 3
          // still goes to EN.
          columns.emplace_back();
        } else if (std::find(columns.begin(), columns.end(), code) != columns.end()) {
          problem(file, lineNo, "language column \"" + code + "\" repeated; the second is skipped");
          columns.emplace_back();
        } else {
          columns.emplace_back(code);
        }
      }
      haveHeader = true;
    } else if (row.cells.size() != columns.size() + 1) {
      problem(file, lineNo,
              std::to_string(row.cells.size()) + " cells where the header has " + std::to_string(columns.size() + 1));
    } else if (row.cells[0].empty()) {
      problem(file, lineNo, "empty key");
    } else if (texts_.count(row.cells[0]) != 0) {
      problem(file, lineNo, "key \"" + row.cells[0] + "\" already defined; this line is skipped");
    } else {
      // The key is entered even when all its texts are empty: it counts in keyCount, blocks later
      // definitions, and get returns the key itself.
      auto& entry = texts_[row.cells[0]];
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c] && !row.cells[c + 1].empty()) entry[*columns[c]] = row.cells[c + 1];
      }
    }
    if (end == text.size()) break;
  }
  if (!haveHeader) problem(file, lineNo, "no header line");
}

std::string TextTable::get(std::string_view key) const {
  auto it = texts_.find(key);
  if (it == texts_.end()) return std::string(key);
  // Empty cells were never stored, so a blank translation falls through to English like a missing
  // one.
  if (auto t = it->second.find(language_); t != it->second.end()) return t->second;
  if (auto t = it->second.find(kFallbackLanguage); t != it->second.end()) return t->second;
  return std::string(key);
}

// Looks in the given language only, without the English fallback, so it can be false where get
// still finds a text.
bool TextTable::has(std::string_view key, std::string_view code) const {
  auto it = texts_.find(key);
  return it != texts_.end() && it->second.find(code) != it->second.end();
}

void installTextTable(Engine& engine, const fs::path& assetsDir) {
  auto table = std::make_shared<TextTable>();
  const fs::path dir = assetsDir / "texts";
  table->loadFolder(dir);
  for (const auto& p : table->problems()) {
    engine.diagnose("Text table " + p.file + ":" + std::to_string(p.line) + ": " + p.what);
  }
  engine.services().provide<TextTable>(table);
  // The same object is provided under both types, so a language set through TextLookup also
  // applies to TextTable users.
  engine.services().provide<TextLookup>(table);
}

}  // namespace dolvik
