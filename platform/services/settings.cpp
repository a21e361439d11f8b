/*
 * Collects the settings from a JSON file and then from environment variables, and hands them out
 * as text or as checked numbers. load() reads the file through parse() and then applies the
 * variables, so the environment wins. Both routes store through set(), which refuses unknown keys
 * and bad durations, and each adds the file or variable name to the error. The typed getters rely
 * on that check and fall back to the defaults below when a key is absent.
 */
#include "platform/services/settings.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/core/value.hpp"

namespace dolvik {

namespace {

constexpr std::string_view kTimeoutKey = "httpTimeoutSeconds";
constexpr double kDefaultTimeoutSeconds = 30;
constexpr std::string_view kRecordKey = "speechRecordSeconds";
constexpr double kDefaultRecordSeconds = 10;

// A positive, finite number of seconds written in full ("12", "2.5"); nothing else.
bool parseSeconds(std::string_view text, double& out) {
  if (text.empty()) return false;
  double v = 0;
  // from_chars ignores the locale and stops at the first character that does not fit. Comparing
  // end with the end of the text therefore rejects "12s", where it stops at the "s".
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  // from_chars also accepts "inf" and "nan", which would pass as parsed numbers without this test.
  // Since out is written only after it, a failed parse leaves the caller's value as it was.
  if (!std::isfinite(v) || v <= 0) return false;
  out = v;
  return true;
}

// Only the two duration keys have a format to meet; a value for another key passes unchecked.
void checkValue(std::string_view key, std::string_view value) {
  double seconds = 0;
  if ((key == kTimeoutKey || key == kRecordKey) && !parseSeconds(value, seconds)) {
    throw ValueError(std::string(key) + " must be a positive number of seconds, not \"" + std::string(value) + "\"");
  }
}

}  // namespace

const std::vector<std::string>& Settings::keys() {
  static const std::vector<std::string> kKeys = {
      "accountBaseUrl",     "ftpHost",         "ftpUser",         "photoBaseUrl",
      "contactEmail",       "contactPhone",    "website",         "videoUrl",
      "connectionTestUrl",  "studioEmail",     "studioWebsite",   "ftpAllowPlain",
      "httpTimeoutSeconds", "speechToTextUrl", "speechToTextKey", "speechRecordSeconds",
      "microphoneFile"};
  return kKeys;
}

bool Settings::known(std::string_view key) {
  const auto& k = keys();
  return std::find(k.begin(), k.end(), key) != k.end();
}

// An underscore goes before each capital and every letter is raised: "ftpHost" gives
// "DOLVIK_FTP_HOST". The cast to unsigned char matters because isupper and toupper are undefined
// for negative char values.
std::string Settings::environmentName(std::string_view key) {
  std::string name = "DOLVIK_";
  for (char c : key) {
    auto u = static_cast<unsigned char>(c);
    if (std::isupper(u)) name += '_';
    name += static_cast<char>(std::toupper(u));
  }
  return name;
}

// An unset key and one stored as an empty text both read as ""; has() tells them apart.
std::string Settings::get(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

// Both checks run before the map is touched, so a refused value leaves the earlier one in place.
void Settings::set(std::string_view key, std::string value) {
  if (!known(key)) throw ValueError("unknown setting " + std::string(key));
  checkValue(key, value);
  values_.insert_or_assign(std::string(key), std::move(value));
}

bool Settings::has(std::string_view key) const { return values_.find(key) != values_.end(); }

// Only the exact text "true" allows it; "TRUE", "1" or an unset key all read as false.
bool Settings::ftpAllowPlain() const { return get("ftpAllowPlain") == "true"; }

double Settings::httpTimeoutSeconds() const {
  double seconds = kDefaultTimeoutSeconds;
  auto it = values_.find(kTimeoutKey);
  // set() refuses a bad number, so a stored one always parses.
  if (it != values_.end()) parseSeconds(it->second, seconds);
  return seconds;
}

double Settings::speechRecordSeconds() const {
  double seconds = kDefaultRecordSeconds;
  auto it = values_.find(kRecordKey);
  if (it != values_.end()) parseSeconds(it->second, seconds);
  return seconds;
}

Settings Settings::parse(std::string_view text, const std::string& source) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    // The parser's message quotes the text it last read; that stays out of the error, in
    // case someone pasted a secret into the file.
    std::string why = e.what();
    if (auto cut = why.find("; last read"); cut != std::string::npos) why.erase(cut);
    // Drops the library's bracketed exception tag at the front of the message; the 2 covers the
    // bracket and the space after it.
    if (auto start = why.find("] "); start != std::string::npos) why.erase(0, start + 2);
    throw ValueError(source + ": not valid JSON (at byte " + std::to_string(e.byte) + "): " + why);
  } catch (const nlohmann::json::exception&) {
    // A number too large for any type: its text is left out for the same reason.
    throw ValueError(source + ": not valid JSON: a number is out of range");
  }
  if (!doc.is_object()) throw ValueError(source + ": the settings must be a JSON object of texts");
  Settings s;
  for (const auto& [key, value] : doc.items()) {
    // Tested before known(), since this key is not in the list and would otherwise get the general
    // "unknown setting" error, without the hint where it belongs.
    if (key == "ftpPassword") {
      throw ValueError(source + ": ftpPassword is not a setting; it belongs in the credential store");
    }
    if (!known(key)) throw ValueError(source + ": unknown setting " + key);
    if (!value.is_string()) throw ValueError(source + ": " + key + " must be a text, not " + value.type_name());
    try {
      s.set(key, value.get<std::string>());
    } catch (const ValueError& e) {
      throw ValueError(source + ": " + e.what());
    }
  }
  return s;
}

Settings Settings::load(const std::filesystem::path& file, const Environment& environment) {
  Settings s;
  std::error_code ec;
  auto status = std::filesystem::status(file, ec);
  // An absent file is not an error and leaves the settings empty. The type is tested before ec
  // because a missing file can set ec too; an ec that remains inside this branch is a real
  // failure, such as a denied permission.
  if (!file.empty() && status.type() != std::filesystem::file_type::not_found) {
    if (ec) throw ValueError(file.string() + ": cannot read the settings: " + ec.message());
    if (status.type() != std::filesystem::file_type::regular) {
      throw ValueError(file.string() + ": the settings file is not a regular file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) throw ValueError(file.string() + ": cannot read the settings");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ValueError(file.string() + ": cannot read the settings");
    s = parse(text, file.string());
  }
  // An empty function means no environment at all, so the file's values stand alone.
  if (!environment) return s;
  for (const auto& key : keys()) {
    const std::string var = environmentName(key);
    const char* v = environment(var.c_str());
    // An empty variable counts as unset, as shells make it easy to clear one that way.
    if (v == nullptr || *v == '\0') continue;
    try {
      // Goes through set(), so an override meets the same checks as a file value and replaces it
      // only if it passes.
      s.set(key, v);
    } catch (const ValueError& e) {
      throw ValueError(var + ": " + e.what());
    }
  }
  return s;
}

// Tries XDG_CONFIG_HOME, then HOME. With neither usable it returns an empty path, which load()
// treats as having no file.
std::filesystem::path Settings::defaultFile(const Environment& environment) {
  auto var = [&](const char* name) -> std::string {
    const char* v = environment ? environment(name) : nullptr;
    return v ? std::string(v) : std::string();
  };
  // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
  std::filesystem::path xdg = var("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg / "dolvik" / "settings.json";
  std::filesystem::path home = var("HOME");
  if (!home.empty()) return home / ".config" / "dolvik" / "settings.json";
  return {};
}

}  // namespace dolvik
