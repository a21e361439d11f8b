#pragma once
// The text table of the app's assets (texts/*.csv; the format is described in
// assets/texts/README.md) behind the text lookup. A damaged line is skipped and kept as a
// problem with its file and line, so one typo never silences a whole language.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/text_lookup.hpp"

namespace dolvik {

class Engine;

class TextTable : public TextLookup {
 public:
  struct Problem {
    std::string file;
    int line = 0;
    std::string what;
  };

  static constexpr std::string_view kFallbackLanguage = "EN";

  // Adds every "*.csv" of the folder, in file-name order. A missing folder adds nothing.
  void loadFolder(const std::filesystem::path& dir);
  // Adds the lines of one file's text; `file` names it in problems.
  void loadText(std::string_view text, const std::string& file);

  void setLanguage(std::string code) override { language_ = std::move(code); }
  [[nodiscard]] const std::string& language() const override { return language_; }
  [[nodiscard]] std::string get(std::string_view key) const override;
  [[nodiscard]] bool has(std::string_view key, std::string_view code) const override;

  [[nodiscard]] std::size_t keyCount() const { return texts_.size(); }
  [[nodiscard]] const std::vector<Problem>& problems() const { return problems_; }

 private:
  void problem(const std::string& file, int line, std::string what) {
    problems_.push_back({file, line, std::move(what)});
  }
  std::string language_{kFallbackLanguage};
  // key -> language code -> text; only non-empty texts are kept.
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> texts_;
  std::vector<Problem> problems_;
};

// Reads <assetsDir>/texts into a table, reports each damaged line as a diagnostic
// ("Text table FILE:LINE: WHAT") and provides it as the engine's TextLookup.
void installTextTable(Engine& engine, const std::filesystem::path& assetsDir);

}  // namespace dolvik
