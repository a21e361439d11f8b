#pragma once
// Speech made at test time: espeak-ng's US English voice speaking a phrase into a WAV file.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace dolvik::test {

inline bool haveEspeak() { return std::system("command -v espeak-ng >/dev/null 2>&1") == 0; }

// Writes the phrase spoken to `file`; false when espeak-ng failed.
inline bool speak(const std::string& phrase, const std::filesystem::path& file) {
  // No shell quoting trouble: the phrases are the tests' own, letters, digits and spaces.
  const std::string cmd = "espeak-ng -v en-us -s 150 -w '" + file.string() + "' '" + phrase + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 && std::filesystem::exists(file);
}

}  // namespace dolvik::test
