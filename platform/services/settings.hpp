#pragma once
// The deployment's settings: addresses and names that differ per installation. None is built
// into the code. They are read from a settings file in the user's configuration folder
// ($XDG_CONFIG_HOME/dolvik/settings.json, else ~/.config/dolvik/settings.json), then each can
// be overridden by an environment variable (accountBaseUrl → DOLVIK_ACCOUNT_BASE_URL).
// The FTP password is not a setting: it lives in the credential store under "ftpPassword".

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dolvik {

class Settings {
 public:
  // accountBaseUrl, ftpHost, ftpUser, photoBaseUrl, contactEmail, contactPhone, website,
  // videoUrl, connectionTestUrl, studioEmail, studioWebsite, ftpAllowPlain, httpTimeoutSeconds,
  // speechToTextUrl and speechToTextKey (the cloud speech-to-text service and its key),
  // speechRecordSeconds, microphoneFile (a WAV file the desktop hears instead of a microphone).
  static const std::vector<std::string>& keys();
  [[nodiscard]] static bool known(std::string_view key);
  // The environment variable that overrides a key.
  [[nodiscard]] static std::string environmentName(std::string_view key);

  [[nodiscard]] std::string get(std::string_view key) const;  // "" when unset
  void set(std::string_view key, std::string value);          // ValueError for an unknown key
  [[nodiscard]] bool has(std::string_view key) const;

  // Plain FTP (no TLS) only for a server that cannot do TLS: "true" to allow it.
  [[nodiscard]] bool ftpAllowPlain() const;
  // Seconds after which an HTTP request ends as a transport error; 30 unless set.
  [[nodiscard]] double httpTimeoutSeconds() const;
  // Seconds after which a cloud recording stops by itself; 10 unless set.
  [[nodiscard]] double speechRecordSeconds() const;

  // Reads the file (absent: no values) and applies the environment. Throws ValueError naming
  // the file and the key for a malformed file or value.
  using Environment = std::function<const char*(const char* name)>;
  static Settings load(const std::filesystem::path& file, const Environment& environment);
  // The file's text alone (no environment); `source` names it in errors.
  static Settings parse(std::string_view text, const std::string& source);
  static std::filesystem::path defaultFile(const Environment& environment);

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace dolvik
