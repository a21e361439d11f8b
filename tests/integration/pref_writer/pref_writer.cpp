// dolvik_pref_writer PREFERENCES CREDENTIALS RUN
//
// Writes preferences as fast as it can until it is killed, and prints "N\n" on its standard
// output once write N has returned. The kill test uses those lines as the list of writes
// that must survive. Which key and value write N uses is given by pref_writer.hpp.

#include "integration/pref_writer/pref_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "platform/desktop/file_credentials.hpp"
#include "platform/desktop/sqlite_preferences.hpp"

namespace {

bool acknowledge(long long n) {
  const std::string line = std::to_string(n) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t w = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dolvik_pref_writer PREFERENCES CREDENTIALS RUN\n");
    return 2;
  }
  try {
    auto credentials = std::make_shared<dolvik::FileCredentialStore>(argv[2]);
    dolvik::SqlitePreferenceStore prefs(argv[1], credentials);
    bool failed = false;
    prefs.setErrorHook([&failed](const std::string& message) {
      std::fprintf(stderr, "dolvik_pref_writer: %s\n", message.c_str());
      failed = true;
    });
    const int run = std::stoi(argv[3]);
    for (long long n = 0; n < dolvik::killtest::kMaxWrites; ++n) {
      const auto w = dolvik::killtest::writeNumber(run, n);
      prefs.store(w.key, w.value);
      if (failed || !acknowledge(n)) return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dolvik_pref_writer: %s\n", e.what());
    return 1;
  }
  return 0;
}
