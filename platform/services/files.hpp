#pragma once
// The app's folders and file requests that complete over frames (the streaming-assets folder
// of a packaged app is not a plain folder on every platform).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/tasks/task.hpp"

namespace dolvik {

// A file read in progress. A task waits for it with `co_await *request` (tasks/task.hpp).
class FileRequest {
 public:
  [[nodiscard]] bool done() const { return done_; }
  [[nodiscard]] WaitAwaiter operator co_await() const { return untilDone(*this); }
  [[nodiscard]] const std::string& error() const { return error_; }  // empty on success
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  [[nodiscard]] float progress() const { return progress_; }
  void complete(std::vector<std::uint8_t> bytes) {
    bytes_ = std::move(bytes);
    progress_ = 1;
    done_ = true;
  }
  void fail(std::string error) {
    error_ = std::move(error);
    done_ = true;
  }
  void setProgress(float p) { progress_ = p; }

 private:
  bool done_ = false;
  float progress_ = 0;
  std::string error_;
  std::vector<std::uint8_t> bytes_;
};

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  [[nodiscard]] virtual std::filesystem::path streamingAssetsPath() const = 0;
  [[nodiscard]] virtual std::filesystem::path persistentDataPath() const = 0;
  // The application's data path (for a packaged Android app, its expansion file when it runs
  // from one).
  [[nodiscard]] virtual std::string dataPath() const = 0;
  // Reads a file (a path, or a file:// address) in the background.
  virtual std::shared_ptr<FileRequest> read(const std::string& pathOrUrl) = 0;
};

}  // namespace dolvik
