/*
 * Saves pictures as PNG files and keeps the list of them in memory and in an index on disk. An
 * insert encodes and syncs the picture without holding the gallery's mutex, then takes it to claim
 * a name, rename the file, append the index line and extend the list. Asynchronous inserts run the
 * same code on one worker thread, and their answers wait in a queue until a pump runs them on the
 * caller's thread. Start-up reads the older index, then the current one, then sweeps up unfinished
 * pictures. Disk failures come back as text in the result.
 */
#include "platform/desktop/gallery_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>

#include "platform/codecs/image_codec.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik {

namespace fs = std::filesystem;

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  // Past the end this gives 0, which no continuation range accepts, so a sequence cut off by the
  // end of the text counts as invalid and nothing is read outside it.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  const unsigned c = at(0);
  auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xbf) { return at(k) >= lo && at(k) <= hi; };
  // The lead bytes 0xc0 and 0xc1 match no case because they could only spell ASCII the long way.
  // The narrower second-byte ranges below refuse other overlong forms (after 0xe0 and 0xf0) and
  // values above U+10FFFF (after 0xf4).
  if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
  if (c == 0xe0) return cont(1, 0xa0) && cont(2) ? 3 : 0;
  if (c == 0xed) return cont(1, 0x80, 0x9f) && cont(2) ? 3 : 0;  // no surrogates
  if (c >= 0xe1 && c <= 0xef) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xf0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xf1 && c <= 0xf3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xf4) return cont(1, 0x80, 0x8f) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

bool unsafeAscii(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if (c < 0x20 || c == 0x7f) return true;
  // strchr also finds the terminating NUL, but a NUL byte has already been answered as a control
  // above.
  return std::strchr("/\\:*?\"<>|", ch) != nullptr;
}

// Works on both ends only: " .a.b. " becomes "a.b". A string of nothing but dots and spaces has no
// character to keep and is emptied first, so both searches below find something.
void trimDotsAndSpaces(std::string& s) {
  const auto keep = s.find_first_not_of(". ");
  if (keep == std::string::npos) {
    s.clear();
    return;
  }
  s.erase(0, keep);
  s.erase(s.find_last_not_of(". ") + 1);
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. An interrupted
// call is repeated; a result of 0 counts as failure, or the loop could spin forever.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Written, flushed to the disk and closed; false (and errno) at the first failure.
bool finishFile(int fd, std::span<const std::uint8_t> bytes) {
  // The descriptor is closed whether or not the write succeeded, so a caller must not close it
  // again. The errno of a failed write or sync is put aside because close may change it.
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok && saved) errno = saved;
  return ok;
}

// Refuses what would leave the folder or name the folder itself once joined to it. A NUL would cut
// the path short when it is handed to a system call.
bool plainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

// Walks the title one character at a time: "a/b..c" gives "a_b.c", the slash replaced and the
// second dot dropped.
std::string sanitizeFileName(std::string_view title, std::size_t maxBytes) {
  std::string out;
  for (std::size_t i = 0; i < title.size();) {
    auto c = static_cast<unsigned char>(title[i]);
    std::string_view piece;
    std::size_t step = 1;
    if (c < 0x80) {
      piece = unsafeAscii(title[i]) ? "_" : title.substr(i, 1);
      if (piece == "." && !out.empty() && out.back() == '.') piece = {};
    } else if (std::size_t n = utf8Length(title, i)) {
      // The step is kept apart from the piece: a two-byte C1 control adds one '_' but still moves
      // on by two bytes.
      step = n;
      // The C1 controls are no better in a name than the C0 ones.
      const bool c1 = c == 0xc2 && static_cast<unsigned char>(title[i + 1]) <= 0x9f;
      piece = c1 ? "_" : title.substr(i, n);
    } else {
      // Only one byte is skipped, so a valid character right after a bad byte is still kept.
      piece = "_";
    }
    // Tested before appending, so a character is taken whole or not at all: with 99 bytes used of
    // 100, a two-byte character ends the name at 99.
    if (out.size() + piece.size() > maxBytes) break;
    out += piece;
    i += step;
  }
  // Comes after the length cut, which can itself leave a space or dot at the end.
  trimDotsAndSpaces(out);
  return out.empty() ? "Photo" : out;
}

std::optional<fs::path> picturesFolder(const char* xdgPicturesDir, const char* home) {
  if (xdgPicturesDir && *xdgPicturesDir == '/') return fs::path(xdgPicturesDir) / "Dolvik";
  if (home && *home == '/') return fs::path(home) / "Pictures" / "Dolvik";
  return std::nullopt;
}

std::string fileAddress(const fs::path& absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char ch : absolutePath.string()) {
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) && c < 0x80) {
      out += ch;
    } else if (std::strchr("-._~/", ch) && ch != '\0') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// ------------------------------------------------------------------ background jobs

BackgroundJobs::~BackgroundJobs() {
  {
    // Set under the mutex, so the worker cannot test the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

// The thread starts with the first job, so an object that is never used costs none. A new worker
// waits for the mutex until this call returns.
void BackgroundJobs::post(Job job) {
  std::lock_guard lock(m_);
  jobs_.push_back(std::move(job));
  ++inFlight_;
  if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  cv_.notify_all();
}

void BackgroundJobs::run() {
  std::unique_lock lock(m_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    // Jobs posted before the end still run: a photo the user took is written.
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Jobs run unlocked, so posting and delivering go on during a slow write.
    lock.unlock();
    std::function<void()> answer;
    try {
      answer = job();
    } catch (...) {
      answer = nullptr;  // a job reports its own failures; nothing may escape the thread
    }
    lock.lock();
    // An empty answer is queued too: deliver and finish wait until the answers number as many as
    // the jobs in flight, and a missing one would leave them waiting forever.
    answers_.push_back(std::move(answer));
    cv_.notify_all();
  }
}

void BackgroundJobs::deliver(bool all) {
  std::deque<std::function<void()>> ready;
  {
    std::unique_lock lock(m_);
    if (all) cv_.wait(lock, [&] { return answers_.size() == inFlight_; });
    // The answers are taken out under the lock and run after it, so an answer may post another job
    // without deadlock. With three jobs posted and two done, two answers run and one job stays in
    // flight.
    ready.swap(answers_);
    inFlight_ -= ready.size();
  }
  for (auto& answer : ready) {
    if (answer) answer();
  }
}

void BackgroundJobs::finish() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [&] { return answers_.size() == inFlight_; });
  inFlight_ = 0;
  answers_.clear();
}

std::size_t BackgroundJobs::pending() const {
  std::lock_guard lock(m_);
  return inFlight_;
}

// ------------------------------------------------------------------ the gallery

namespace {

// A sanitized title never starts with a dot, so the start-up sweep for this prefix cannot match a
// finished picture.
constexpr const char* kHiddenPrefix = ".writing-";

// Best effort: a folder that cannot be opened is skipped and nothing is reported.
void syncFolder(const fs::path& folder) {
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);  // renames and new names reach the disk
    ::close(dir);
  }
}

// A missing or wrongly typed field becomes an empty text or 0; only a bad file name drops the
// entry. Whether the picture still exists is not checked.
std::optional<GalleryItem> itemOf(const nlohmann::json& e, const fs::path& folder) {
  if (!e.is_object()) return std::nullopt;
  auto str = [&](const char* k) { return e.contains(k) && e[k].is_string() ? e[k].get<std::string>() : ""; };
  auto num = [&](const char* k) { return e.contains(k) && e[k].is_number_integer() ? e[k].get<int>() : 0; };
  // Only names of files in this folder: the index is data from disk like any other.
  const std::string name = str("file");
  if (!plainFileName(name)) return std::nullopt;
  GalleryItem item;
  item.file = folder / name;
  item.address = fileAddress(item.file);
  item.title = str("title");
  item.description = str("description");
  item.width = num("width");
  item.height = num("height");
  return item;
}

}  // namespace

// The absolute path keeps the gallery in place if the working directory changes later, and
// fileAddress needs one. The legacy index is read first, so its pictures lead the list.
FileGallery::FileGallery(fs::path folder) : folder_(fs::absolute(std::move(folder))) {
  loadLegacyIndex();
  loadIndex();
  // Pictures that were being written when a process died.
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(kHiddenPrefix, 0) == 0) fs::remove(it->path(), ec);
  }
}

FileGallery::~FileGallery() {
  // The photos still being written are finished; nobody is left to hear about them.
  jobs_.finish();
  // Closed only after the jobs are finished, since each may append to the index through this
  // descriptor.
  if (indexFd_ >= 0) ::close(indexFd_);
}

std::optional<fs::path> FileGallery::defaultFolder() {
  return picturesFolder(std::getenv("XDG_PICTURES_DIR"), std::getenv("HOME"));
}

std::vector<GalleryItem> FileGallery::items() const {
  std::lock_guard lock(m_);
  return items_;
}

std::string FileGallery::lastError() const {
  std::lock_guard lock(m_);
  return lastError_;
}

void FileGallery::loadLegacyIndex() {
  std::ifstream in(legacyIndexFile(), std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions turns a damaged file into a discarded value, which gives no items
  // instead of failing the constructor.
  const auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("items") || !j["items"].is_array()) return;
  for (const auto& e : j["items"]) {
    if (auto item = itemOf(e, folder_)) items_.push_back(std::move(*item));
  }
}

void FileGallery::loadIndex() {
  std::ifstream in(indexFile(), std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::size_t at = 0;
  // A line is whole once its newline is there; what follows the last one was cut short.
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    const auto j = nlohmann::json::parse(text.substr(at, nl - at), nullptr, false);
    // A damaged line in the middle costs only its own picture; the lines after it are still read.
    if (j.is_discarded()) continue;
    if (auto item = itemOf(j, folder_)) items_.push_back(std::move(*item));
  }
  // If the last newline is byte 39 of a 50-byte file, 40 is remembered, and the ten bytes after it
  // go before the next append.
  if (at != text.size()) cutAt_ = at;
}

// The caller holds the mutex, which guards the descriptor and the cut position.
bool FileGallery::appendIndex(const GalleryItem& item, std::string& error) {
  if (indexFd_ < 0) {
    indexFd_ = ::open(indexFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (indexFd_ < 0) {
      error = "cannot write the gallery index: " + std::string(std::strerror(errno));
      return false;
    }
    syncFolder(folder_);
  }
  // Must come before the write, or the new line would be joined to the broken one and both lost.
  // On failure the position stays set, so the next insert tries again.
  if (cutAt_) {
    if (::ftruncate(indexFd_, static_cast<off_t>(*cutAt_)) != 0) {
      error = "cannot repair the gallery index: " + std::string(std::strerror(errno));
      return false;
    }
    cutAt_.reset();
  }
  const nlohmann::json line{{"file", item.file.filename().string()},
                            {"title", item.title},
                            {"description", item.description},
                            {"width", item.width},
                            {"height", item.height}};
  // Titles are whatever the app was given; bytes that are not UTF-8 must not stop the write.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // The point to return to: a line written in part is cut off again, and if that fails too, the
  // position is left in cutAt_ for the next call.
  const off_t before = ::lseek(indexFd_, 0, SEEK_END);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!writeAll(indexFd_, {bytes, text.size()}) || ::fdatasync(indexFd_) != 0) {
    error = "cannot write the gallery index: " + std::string(std::strerror(errno));
    if (before >= 0 && ::ftruncate(indexFd_, before) != 0) cutAt_ = static_cast<std::uint64_t>(before);
    return false;
  }
  return true;
}

GalleryInsertResult FileGallery::insert(const Texture& image, const std::string& title,
                                        const std::string& description) {
  GalleryInsertResult result;
  std::vector<std::uint8_t> png;
  try {
    png = encodePng(image);
  } catch (const ValueError& e) {
    result.error = e.what();
    return result;
  }
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    result.error = "cannot create " + folder_.string() + ": " + ec.message();
    return result;
  }

  // Written and synced under a hidden name first, so that a listed name never shows half a file.
  std::string hidden = (folder_ / (std::string(kHiddenPrefix) + "XXXXXX")).string();
  // The hidden file is in the same folder because a rename cannot cross file systems. mkstemp
  // fills in the X's in place and creates the file for its owner alone, hence the wider mode set
  // next.
  int fd = ::mkstemp(hidden.data());
  if (fd < 0) {
    result.error = "cannot create a picture in " + folder_.string() + ": " + std::strerror(errno);
    return result;
  }
  ::fchmod(fd, 0644);
  if (!finishFile(fd, png)) {
    result.error = "cannot write a picture in " + folder_.string() + ": " + std::strerror(errno);
    ::unlink(hidden.c_str());
    return result;
  }

  std::lock_guard lock(m_);
  // O_EXCL reserves a name no earlier picture has (titles repeat: the 12-hour clock comes round
  // twice a day), and never writes through a link planted under it; the rename then replaces
  // that empty placeholder in one step.
  std::string_view base = title;
  // A title that is just ".png" keeps its letters and becomes "png.png".
  if (base.size() > 4) {
    std::string ext(base.substr(base.size() - 4));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png") base.remove_suffix(4);  // a title that names its file already
  }
  const std::string stem = sanitizeFileName(base);
  fs::path file;
  int reserved = -1;
  // The first try has no number, so repeated titles give "Photo.png", "Photo (2).png" and so on.
  // An error other than a taken name ends the search, as another number would not help.
  for (int n = 1; n <= 10000 && reserved < 0; ++n) {
    file = folder_ / (stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".png");
    reserved = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (reserved < 0 && errno != EEXIST) break;
  }
  if (reserved < 0) {
    result.error = "cannot create a picture in " + folder_.string() + ": " + std::strerror(errno);
    ::unlink(hidden.c_str());
    return result;
  }
  ::close(reserved);
  if (::rename(hidden.c_str(), file.c_str()) != 0) {
    result.error = "cannot write " + file.string() + ": " + std::strerror(errno);
    ::unlink(hidden.c_str());
    ::unlink(file.c_str());
    return result;
  }
  // The new name reaches the disk before the index line that refers to it.
  syncFolder(folder_);

  GalleryItem item;
  item.file = file;
  item.address = fileAddress(file);
  item.title = title;
  item.description = description;
  item.width = image.width;
  item.height = image.height;
  // A picture the index does not know would be untitled: both are kept, or neither.
  if (!appendIndex(item, result.error)) {
    ::unlink(file.c_str());
    return result;
  }
  // Done last, so the list gains a picture only once its file and its index line are both written.
  items_.push_back(item);
  result.address = item.address;
  result.file = item.file;
  return result;
}

std::string FileGallery::insertImage(const Texture& image, const std::string& title, const std::string& description) {
  GalleryInsertResult r = insert(image, title, description);
  // insert takes the same non-recursive mutex, so it must have returned before this lock.
  std::lock_guard lock(m_);
  lastError_ = r.error;
  return r.address;
}

void FileGallery::insertImageAsync(std::shared_ptr<const Texture> image, std::string title, std::string description,
                                   OnInserted onDone) {
  // The job owns copies of the texts and a share of the image, since the caller may have dropped
  // its own by the time it runs. Capturing this is sound because the destructor waits for the
  // jobs.
  jobs_.post([this, image = std::move(image), title = std::move(title), description = std::move(description),
              onDone = std::move(onDone)]() -> std::function<void()> {
    // A null image becomes an ordinary failure, so onDone still hears of it.
    GalleryInsertResult r = image ? insert(*image, title, description) : GalleryInsertResult{{}, {}, "no image"};
    {
      std::lock_guard lock(m_);
      lastError_ = r.error;
    }
    return [onDone, r = std::move(r)] {
      if (onDone) onDone(r);
    };
  });
}

}  // namespace dolvik
