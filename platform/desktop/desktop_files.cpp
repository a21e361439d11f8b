/*
 * Reads files for the app in bounded slices, or whole when no budget is set, and gathers the facts
 * Linux reports about itself. A read turns the given text into a local path and opens it; the open
 * descriptor, or the error met on the way, joins a queue that pump() walks from the front with one
 * byte budget shared by the entries. Results reach the caller through a request object that the
 * queue holds only weakly, so dropping the request cancels the read. The system facts do not touch
 * the queue: they come from a firmware file and the locale variables.
 */
#include "platform/desktop/desktop_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/services/services.hpp"

namespace dolvik {

namespace {

// One read() call at most; the per-pump budget caps the total.
constexpr std::size_t kReadStep = std::size_t{1} << 20;

std::string systemError(int err) { return std::generic_category().message(err); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns "a%20b" into "a b". A '%' without two hex digits after it gives false, and `out` then
// holds just the part decoded so far, so it must not be used.
bool percentDecode(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    int hi = hexDigit(in[i + 1]);
    int lo = hexDigit(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// "scheme:" at the start: a letter, then letters, digits, "+", "-" or "."; one letter alone is
// not taken as a scheme.
std::optional<std::string> schemeOf(std::string_view s) {
  auto colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2) return std::nullopt;
  // The cast is needed: the <cctype> functions are undefined for negative values, and bytes of
  // non-ASCII text are negative where char is signed.
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  std::string scheme(s.substr(0, colon));
  // Lower-cased so that "FILE:" matches the "file" comparison in localPath(). The length is
  // unchanged, which keeps the fixed offset used there valid.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

struct Language {
  std::string_view code;
  std::string_view name;
};

// ISO 639 codes (two letters, and the three-letter ones locales use without one) by the
// English names the app knows languages by.
constexpr std::array kLanguages{
    Language{"af", "Afrikaans"},     Language{"ar", "Arabic"},        Language{"eu", "Basque"},
    Language{"be", "Belarusian"},    Language{"bg", "Bulgarian"},     Language{"ca", "Catalan"},
    Language{"zh", "Chinese"},       Language{"cs", "Czech"},         Language{"da", "Danish"},
    Language{"nl", "Dutch"},         Language{"en", "English"},       Language{"et", "Estonian"},
    Language{"fo", "Faroese"},       Language{"fi", "Finnish"},       Language{"fr", "French"},
    Language{"de", "German"},        Language{"el", "Greek"},         Language{"he", "Hebrew"},
    Language{"hu", "Hungarian"},     Language{"is", "Icelandic"},     Language{"id", "Indonesian"},
    Language{"it", "Italian"},       Language{"ja", "Japanese"},      Language{"ko", "Korean"},
    Language{"lv", "Latvian"},       Language{"lt", "Lithuanian"},    Language{"nb", "Norwegian"},
    Language{"nn", "Norwegian"},     Language{"no", "Norwegian"},     Language{"pl", "Polish"},
    Language{"pt", "Portuguese"},    Language{"ro", "Romanian"},      Language{"ru", "Russian"},
    Language{"sh", "SerboCroatian"}, Language{"hr", "SerboCroatian"}, Language{"sr", "SerboCroatian"},
    Language{"sk", "Slovak"},        Language{"sl", "Slovenian"},     Language{"es", "Spanish"},
    Language{"sv", "Swedish"},       Language{"th", "Thai"},          Language{"tr", "Turkish"},
    Language{"uk", "Ukrainian"},     Language{"vi", "Vietnamese"},    Language{"fil", "Filipino"},
};

std::string trimmed(std::string s) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  // base() of the reverse iterator is the position just past the last non-space character, so the
  // erase takes the trailing space only.
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

}  // namespace

DesktopFileAccess::DesktopFileAccess(Options options) : options_(std::move(options)) {
  // This overload throws when the folder cannot be created, so construction fails rather than
  // leaving a path that does not exist.
  if (!options_.persistentData.empty()) std::filesystem::create_directories(options_.persistentData);
}

// Pending is a plain struct that does not close its descriptor, so reads still under way are
// closed here.
DesktopFileAccess::~DesktopFileAccess() {
  for (auto& p : pending_) {
    if (p.fd >= 0) ::close(p.fd);
  }
}

std::optional<std::filesystem::path> DesktopFileAccess::localPath(std::string_view s, std::string& error) {
  if (s.empty()) {
    error = "an empty path";
    return std::nullopt;
  }
  if (s.find('\0') != std::string_view::npos) {
    error = "a path holding a NUL byte";
    return std::nullopt;
  }
  auto scheme = schemeOf(s);
  // Without a scheme the text is used literally: a '%' in a plain path is part of the file name
  // and is not decoded.
  if (!scheme) return std::filesystem::path(std::string(s));
  if (*scheme != "file") {
    error = "cannot read a " + *scheme + ": address, only paths and file:// addresses";
    return std::nullopt;
  }
  std::string_view rest = s.substr(5);  // after "file:"
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") {
      error = "cannot read a file on another host (" + std::string(host) + ")";
      return std::nullopt;
    }
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') {
    error = "a file:// address needs an absolute path";
    return std::nullopt;
  }
  std::string decoded;
  // NUL is looked for again because "%00" only turns into one by decoding, and it would cut the
  // path short when passed to open() as a C string.
  if (!percentDecode(rest, decoded) || decoded.find('\0') != std::string::npos) {
    error = "a file:// address with a bad %-escape";
    return std::nullopt;
  }
  return std::filesystem::path(decoded);
}

std::shared_ptr<FileRequest> DesktopFileAccess::read(const std::string& pathOrUrl) {
  auto request = std::make_shared<FileRequest>();
  Pending p;
  p.request = request;
  std::string error;
  auto local = localPath(pathOrUrl, error);
  if (!local) {
    // Stored rather than reported: advance() fails the request at a later pump, when the caller
    // already holds it.
    p.error = "cannot read " + pathOrUrl + ": " + error;
  } else {
    p.path = local->string();
    // Non-blocking so that a FIFO cannot hold the frame until a writer turns up.
    int fd = ::open(p.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0) {
      p.error = "cannot read " + p.path + ": " + systemError(errno);
    } else if (::fstat(fd, &st) != 0) {
      p.error = "cannot read " + p.path + ": " + systemError(errno);
      ::close(fd);
    } else if (!S_ISREG(st.st_mode)) {
      p.error = "cannot read " + p.path + ": " + (S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");
      ::close(fd);
    } else {
      p.fd = fd;
      // Used for the progress figure only. The end of the read is decided by read() returning 0,
      // so a file that grows or shrinks meanwhile is still read to its actual end.
      p.size = static_cast<std::uint64_t>(st.st_size);
    }
  }
  // Moving a Pending copies the descriptor number, and `p` does not close it on leaving scope, so
  // the queued entry is the one that owns it.
  pending_.push_back(std::move(p));
  return request;
}

// Takes one entry as far as the budget allows. With the default 4 MiB and a 10 MiB file alone in
// the queue, full reads bring progress to 0.4, then 0.8; the third pump reads the last 2 MiB, sees
// the end and completes the request.
bool DesktopFileAccess::advance(Pending& p, std::size_t& budget, bool unlimited) {
  auto finish = [&p] {
    if (p.fd >= 0) ::close(p.fd);
    p.fd = -1;
    return true;
  };
  // The strong reference lasts until the return, so the request cannot disappear between a read
  // and its completion.
  auto request = p.request.lock();
  if (!request) return finish();
  if (!p.error.empty()) {
    request->fail(std::move(p.error));
    return finish();
  }
  // Once earlier entries have spent the budget the loop is skipped, and this entry keeps its
  // descriptor and bytes for the next pump.
  while (unlimited || budget > 0) {
    std::size_t want = unlimited ? kReadStep : std::min(budget, kReadStep);
    std::size_t had = p.bytes.size();
    // The buffer is grown first and cut back to what arrived, so its size is both the amount read
    // so far and the offset of the next read.
    p.bytes.resize(had + want);
    ssize_t n = ::read(p.fd, p.bytes.data() + had, want);
    if (n < 0) {
      p.bytes.resize(had);
      if (errno == EINTR) continue;
      request->fail("cannot read " + p.path + ": " + systemError(errno));
      return finish();
    }
    p.bytes.resize(had + static_cast<std::size_t>(n));
    // Only this empty read proves the end. A file exactly as long as the budget spends all of it
    // first, shows 0.99 and completes in the next pump.
    if (n == 0) {
      request->complete(std::move(p.bytes));
      return finish();
    }
    if (!unlimited) budget -= static_cast<std::size_t>(n);
  }
  // Guards the division: some regular files, such as those under /proc, report a size of 0
  // although they have content.
  if (p.size > 0) {
    // Short of 1 until the end of the file has been seen (the file may have grown).
    float got = static_cast<float>(static_cast<double>(p.bytes.size()) / static_cast<double>(p.size));
    request->setProgress(std::min(got, 0.99f));
  }
  return false;
}

void DesktopFileAccess::pump() {
  std::size_t budget = options_.bytesPerPump;
  const bool unlimited = budget == 0;
  // Oldest first; a request that finishes (or fails, or is abandoned) costs no budget, so
  // those behind a large read still complete in this pump.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (advance(*it, budget, unlimited)) {
      // erase() returns the entry after the removed one, so the iterator must not be advanced as
      // well.
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

void DesktopFileAccess::provide(Services& services, const std::shared_ptr<DesktopFileAccess>& files) {
  services.provide<FileAccess>(files);
  services.provide<DesktopFileAccess>(files);
  // The pump holds the object weakly, so it does not keep it alive and does nothing once it is
  // gone.
  services.addPump([weak = std::weak_ptr<DesktopFileAccess>(files)] {
    if (auto f = weak.lock()) f->pump();
  });
}

// Only the leading letters count: "pt_BR.UTF-8" stops at '_' and "pt" gives "Portuguese". "C"
// becomes "c", which has no entry, and falls back to "English".
std::string languageNameOfLocale(std::string_view locale) {
  std::string code;
  for (char c : locale) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const auto& l : kLanguages) {
    if (l.code == code) return std::string(l.name);
  }
  return "English";
}

SystemInfo readLinuxSystemInfo(const EnvironmentLookup& environment, const std::filesystem::path& productNameFile) {
  SystemInfo info;
  info.platform = "Linux";
  info.deviceModel = "Linux PC";
  std::ifstream in(productNameFile);
  std::string line;
  // A file that is missing or unreadable, or whose first line is blank, leaves the default model
  // in place.
  if (in && std::getline(in, line)) {
    line = trimmed(std::move(line));
    if (!line.empty()) info.deviceModel = std::move(line);
  }
  std::string locale;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = environment ? environment(var) : nullptr;
    // A variable set to an empty text counts as unset. The first one with a value decides, even if
    // its language is unknown: LC_ALL=C with LANG=fr_FR gives "English".
    if (v && *v) {
      locale = v;
      break;
    }
  }
  info.language = languageNameOfLocale(locale);
  return info;
}

}  // namespace dolvik
