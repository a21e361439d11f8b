#pragma once
// The headless stand-ins for the device services: gallery, native dialogs and toasts, share
// sheets, the image picker, the URL opener, Wi-Fi and runtime permissions. Each records what
// the app asked of it and lets a script or a test play the user's or the system's part.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/gallery_files.hpp"
#include "platform/services/clock.hpp"
#include "platform/services/device.hpp"
#include "platform/services/dialogs.hpp"
#include "platform/services/gallery.hpp"
#include "platform/services/image_picker.hpp"
#include "platform/services/shares.hpp"
#include "platform/services/url_opener.hpp"

namespace dolvik {

// Inserts write PNG files (and their index) into a folder, so that a kept run leaves the
// photos to look at; addresses are media-store ones ("content://media/external/images/media/N").
class HeadlessGallery : public Gallery {
 public:
  explicit HeadlessGallery(std::filesystem::path folder) : files_(std::move(folder)) {}

  std::string insertImage(const Texture& image, const std::string& title, const std::string& description) override;
  // Written on the file gallery's worker; the answer comes at the next pump, which waits for
  // it, so that scripts see it in the same frame on every run.
  void insertImageAsync(std::shared_ptr<const Texture> image, std::string title, std::string description,
                        OnInserted onDone) override;
  [[nodiscard]] std::vector<GalleryItem> items() const override { return items_; }
  void pump();

  // While off, every insert fails (returns "") and nothing is written.
  void setInsertsSucceed(bool succeed) { insertsSucceed_ = succeed; }
  [[nodiscard]] bool insertsSucceed() const { return insertsSucceed_; }
  [[nodiscard]] int failedInserts() const { return failedInserts_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return files_.folder(); }

 private:
  GalleryItem addressed(GalleryItem item);
  FileGallery files_;
  std::vector<GalleryItem> items_;
  std::vector<std::function<void()>> refused_;  // failed inserts, answered at the next pump
  bool insertsSucceed_ = true;
  int failedInserts_ = 0;
};

// Dialogs stack up as they are shown; the user answers the one on top.
class HeadlessDialogs : public NativeDialogs {
 public:
  struct Dialog {
    enum class Kind { Message, Alert };
    Kind kind = Kind::Message;
    std::string title, message, button;
    bool dark = false;
    std::function<void()> onButton, onDismiss;  // a message dialog's
    std::function<void(bool)> onClose;          // an alert's
  };
  struct Toast {
    std::string text;
    bool longDuration = false;
  };

  void showMessage(const std::string& title, const std::string& message, const std::string& button, bool dark,
                   std::function<void()> onButton, std::function<void()> onDismiss) override;
  void showAlert(const std::string& title, const std::string& message, const std::string& button,
                 std::function<void(bool confirmed)> onClose) override;
  void showToast(const std::string& text, bool longDuration) override;

  // The user presses the top dialog's button, or dismisses it: it goes, then its callback
  // runs (so that the callback may show the next one). False when no dialog is on screen.
  bool pressButton() { return close(true); }
  bool dismiss() { return close(false); }

  [[nodiscard]] const Dialog* top() const { return onScreen_.empty() ? nullptr : &onScreen_.back(); }
  [[nodiscard]] const std::vector<Dialog>& onScreen() const { return onScreen_; }  // bottom first
  [[nodiscard]] std::size_t shownCount() const { return shown_; }
  [[nodiscard]] const std::vector<Toast>& toasts() const { return toasts_; }

 private:
  bool close(bool confirmed);
  std::vector<Dialog> onScreen_;
  std::size_t shown_ = 0;
  std::vector<Toast> toasts_;
};

class HeadlessShares : public ShareService {
 public:
  void share(const ShareRequest& request) override { requests_.push_back(request); }
  [[nodiscard]] const std::vector<ShareRequest>& requests() const { return requests_; }

 private:
  std::vector<ShareRequest> requests_;
};

// pick() waits for a script (or test) to deliver a picture or a failure.
class HeadlessImagePicker : public ImagePicker {
 public:
  enum class Delivered { ToPick, ToDefaults, Nowhere };

  // Opening it again while a pick waits fails the earlier pick, at the next pump.
  void pick(OnPicked onPicked, OnFailed onFailed) override;
  void setDefaultHandlers(OnPicked onPicked, OnFailed onFailed) override;

  // To the waiting pick, else to the default handlers; Nowhere when there are neither.
  // Throws ValueError for a size outside 1..kMaxTextureSize.
  Delivered deliverImage(int width, int height);
  Delivered deliverFailure(const std::string& error);
  // The picture in a PNG or JPEG file, decoded (and turned upright) as the platform does; a file
  // that cannot be read or decoded is delivered as a failure naming why.
  Delivered deliverFile(const std::filesystem::path& file);

  [[nodiscard]] bool waiting() const { return pending_.has_value(); }
  [[nodiscard]] bool hasDefaultHandlers() const { return defaultPicked_ || defaultFailed_; }
  [[nodiscard]] int opened() const { return opened_; }
  void pump();

  // The delivered picture: RGBA, red rising to the right, green rising upwards, blue in
  // 8-pixel checkers, opaque.
  static std::shared_ptr<Texture> pattern(int width, int height);

 private:
  struct Pick {
    OnPicked onPicked;
    OnFailed onFailed;
  };
  std::optional<Pick> pending_;
  std::vector<Pick> replaced_;
  OnPicked defaultPicked_;
  OnFailed defaultFailed_;
  int opened_ = 0;
};

// Records the addresses it allows; refuses the others as the real opener does.
class HeadlessUrlOpener : public UrlOpener {
 public:
  bool open(const std::string& url) override;
  [[nodiscard]] const std::vector<std::string>& opened() const { return opened_; }
  [[nodiscard]] const std::vector<std::string>& refused() const { return refused_; }

 private:
  std::vector<std::string> opened_, refused_;
};

// The local clock of a scenario: a fixed date (2026-03-05 15:00:00 unless set) that moves with
// the app's simulated time.
class HeadlessClock : public LocalClock {
 public:
  explicit HeadlessClock(std::function<double()> elapsed);
  [[nodiscard]] std::tm now() const override;
  // From now on the clock reads `local` (a broken-down local time), moving on from there.
  void set(const std::tm& local);

 private:
  std::function<double()> elapsed_;
  std::int64_t base_ = 0;   // seconds of the wall time, counted as if it were UTC
  double baseElapsed_ = 0;  // elapsed() when base_ was set
};

class HeadlessWifiService : public WifiService {
 public:
  [[nodiscard]] bool isEnabled() const override { return enabled_; }
  bool setEnabled(bool enabled) override {
    enabled_ = enabled;
    return true;
  }

 private:
  bool enabled_ = false;
};

// Every permission is granted unless set otherwise; request() answers at the next pump with
// the grant as it stands then.
class HeadlessPermissions : public Permissions {
 public:
  [[nodiscard]] bool granted(const std::string& permission) const override;
  void request(const std::string& permission, std::function<void(bool granted)> onAnswer) override;
  void setGranted(const std::string& permission, bool granted) { grants_[permission] = granted; }
  [[nodiscard]] std::size_t waiting() const { return pending_.size(); }
  void pump();

 private:
  std::map<std::string, bool> grants_;
  std::vector<std::pair<std::string, std::function<void(bool)>>> pending_;
};

}  // namespace dolvik
