#pragma once
// The desktop's gallery: PNG files in the user's pictures folder, under "Dolvik", with an
// index of their titles and descriptions beside them.
//
// The index (index.jsonl) is append-only, one JSON object a line, so an insert costs the same
// whatever the album holds. A picture is written under a hidden name, synced, and renamed into
// place before its line is appended and synced: a process killed at any moment leaves at most
// an unlisted picture or a last line cut short, which the next start ignores and cuts off.
// An index.json of an earlier version is read once and stays as it was.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/services/gallery.hpp"

namespace dolvik {

inline constexpr std::size_t kMaxFileNameStem = 100;  // bytes; leaves room for " (N).png" in 255

// A title made into a file name (without extension) that cannot leave its folder or hide:
// path separators, controls, characters other systems refuse, and invalid UTF-8 become '_';
// runs of dots become one dot; leading and trailing dots and spaces go; at most `maxBytes`
// bytes, cut between characters. Never empty ("Photo" when nothing is left).
std::string sanitizeFileName(std::string_view title, std::size_t maxBytes = kMaxFileNameStem);

// The "Dolvik" folder in $XDG_PICTURES_DIR when that is an absolute path, else in
// $HOME/Pictures; nothing when neither is usable. Takes the variables' values (or null).
std::optional<std::filesystem::path> picturesFolder(const char* xdgPicturesDir, const char* home);

// "file://" and the absolute path, percent-encoded.
std::string fileAddress(const std::filesystem::path& absolutePath);

// One worker thread that runs jobs in the order they were posted; what each job returns runs
// on the caller's thread when deliver() is called (a service pump).
class BackgroundJobs {
 public:
  using Job = std::function<std::function<void()>()>;
  BackgroundJobs() = default;
  ~BackgroundJobs();  // finishes the jobs posted, drops what they would deliver
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  void post(Job job);
  // Runs the answers of the jobs done so far; with `all`, waits for every job posted first.
  void deliver(bool all);
  // Waits for every job posted and drops their answers.
  void finish();
  [[nodiscard]] std::size_t pending() const;

 private:
  void run();
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::deque<std::function<void()>> answers_;
  std::size_t inFlight_ = 0;  // posted, answer not yet delivered
  bool stopping_ = false;
  std::thread worker_;
};

class FileGallery : public Gallery {
 public:
  // Pictures go into `folder`, created when the first one is inserted. An index there from
  // an earlier run is read; a damaged one is replaced by the next insert.
  explicit FileGallery(std::filesystem::path folder);
  ~FileGallery() override;
  FileGallery(const FileGallery&) = delete;
  FileGallery& operator=(const FileGallery&) = delete;
  // picturesFolder() of this process's environment.
  static std::optional<std::filesystem::path> defaultFolder();

  // Writes "<title>.png" (or "<title> (N).png" beside earlier ones; a title ending in ".png"
  // gives its own name) and returns its file
  // address; empty, with lastError() saying why, when the image or a write failed.
  // Safe from any thread.
  std::string insertImage(const Texture& image, const std::string& title, const std::string& description) override;
  // On the gallery's worker thread; onDone at a later pump().
  void insertImageAsync(std::shared_ptr<const Texture> image, std::string title, std::string description,
                        OnInserted onDone) override;
  [[nodiscard]] std::vector<GalleryItem> items() const override;

  // Delivers the answers of finished inserts (the desktop pumps it every frame); with `all`,
  // waits for every insert started before.
  void pump(bool all = false) { jobs_.deliver(all); }
  [[nodiscard]] std::size_t pendingInserts() const { return jobs_.pending(); }

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::filesystem::path indexFile() const { return folder_ / "index.jsonl"; }
  [[nodiscard]] std::filesystem::path legacyIndexFile() const { return folder_ / "index.json"; }
  // Why the last insert failed; empty after one that succeeded.
  [[nodiscard]] std::string lastError() const;

 private:
  void loadLegacyIndex();
  void loadIndex();
  GalleryInsertResult insert(const Texture& image, const std::string& title, const std::string& description);
  [[nodiscard]] bool appendIndex(const GalleryItem& item, std::string& error);

  std::filesystem::path folder_;
  mutable std::mutex m_;  // items_, the index file and lastError_
  std::vector<GalleryItem> items_;
  std::string lastError_;
  int indexFd_ = -1;                    // open for appending after the first insert
  std::optional<std::uint64_t> cutAt_;  // the index's whole lines end here; cut the rest before appending
  BackgroundJobs jobs_;                 // last: its worker stops before the rest goes
};

}  // namespace dolvik
