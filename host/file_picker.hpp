#pragma once
// The image picker on the desktop. A pick takes the picture given on the command line
// (--pick FILE) or, without one, waits for a picture file dropped onto the window (the back key
// cancels it). A file dropped while no pick waits goes to the default handlers, as a picture
// shared into the app on a phone. Files are read and decoded off the main thread and handed
// over at the pump.

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/image_picker.hpp"

namespace dolvik::host {

class FilePicker : public ImagePicker {
 public:
  // `onWaiting` hears when a pick starts waiting for a dropped file (the host says how to give one).
  explicit FilePicker(std::optional<std::filesystem::path> file, std::function<void()> onWaiting = {})
      : file_(std::move(file)), onWaiting_(std::move(onWaiting)) {}
  ~FilePicker() override;
  FilePicker(const FilePicker&) = delete;
  FilePicker& operator=(const FilePicker&) = delete;

  // Opening it again while a pick is open: the earlier pick fails at the next pump.
  void pick(OnPicked onPicked, OnFailed onFailed) override;
  void setDefaultHandlers(OnPicked onPicked, OnFailed onFailed) override;

  // A file dropped onto the window.
  void dropped(const std::filesystem::path& file);
  // The user leaves a pick that waits for a file: it fails at the next pump. False when none waits.
  bool cancel();
  [[nodiscard]] bool waitingForFile() const { return pending_ && !pending_->read.valid(); }

  // Hands finished reads over; never waits for one.
  void pump();

  static constexpr const char* kCancelled = "no picture chosen";

 private:
  struct Read {
    std::shared_ptr<Texture> image;
    std::string error;
  };
  struct Pending {
    OnPicked onPicked;
    OnFailed onFailed;
    std::future<Read> read;  // invalid while waiting for a file
  };
  static std::future<Read> startRead(const std::filesystem::path& file);
  void fail(OnFailed onFailed, std::string error) { failures_.emplace_back(std::move(onFailed), std::move(error)); }

  std::optional<std::filesystem::path> file_;
  std::function<void()> onWaiting_;
  std::optional<Pending> pending_;
  std::vector<std::future<Read>> toDefaults_;
  std::vector<std::future<Read>> abandoned_;                // reads nobody wants any more, left to finish
  std::vector<std::pair<OnFailed, std::string>> failures_;  // due at the next pump
  OnPicked defaultPicked_;
  OnFailed defaultFailed_;
};

}  // namespace dolvik::host
