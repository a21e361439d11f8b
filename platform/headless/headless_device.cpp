/*
 * Plays the part of a device's services inside the process: gallery, clock, dialogs, image picker,
 * URL opener and permissions keep their state in memory, with pictures handed on to a file
 * gallery. Requests are recorded, and the answers come from outside, by calls such as close() or
 * deliverImage(), or from pump(). Queues are swapped out before their callbacks run, and a dialog
 * or pick is taken off first, so a callback may make a new request. installHeadlessDevice
 * registers the services and hooks up the pumps.
 */
#include "platform/headless/headless_device.hpp"

#include <fstream>
#include <iterator>
#include <utility>

#include "platform/codecs/image_codec.hpp"
#include "platform/engine/engine.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/services.hpp"

namespace dolvik {

// ------------------------------------------------------------------ gallery

GalleryItem HeadlessGallery::addressed(GalleryItem item) {
  // Numbered before the push, so the first picture gets 1; the numbers stay unique as long as
  // items_ only grows.
  item.address = "content://media/external/images/media/" + std::to_string(items_.size() + 1);
  items_.push_back(item);
  return item;
}

std::string HeadlessGallery::insertImage(const Texture& image, const std::string& title,
                                         const std::string& description) {
  if (!insertsSucceed_) {
    ++failedInserts_;
    return "";
  }
  if (files_.insertImage(image, title, description).empty()) {
    ++failedInserts_;
    return "";
  }
  // Takes the last entry of files_ as the picture just written, which holds because nothing else
  // is inserted in between.
  return addressed(files_.items().back()).address;
}

void HeadlessGallery::insertImageAsync(std::shared_ptr<const Texture> image, std::string title, std::string description,
                                       OnInserted onDone) {
  if (!insertsSucceed_) {
    // Queued rather than called here, so the caller hears of a refusal from pump() and not from
    // inside its own request.
    refused_.emplace_back([this, onDone = std::move(onDone)] {
      ++failedInserts_;
      if (onDone) onDone({{}, {}, "the gallery refused the picture"});
    });
    return;
  }
  files_.insertImageAsync(std::move(image), std::move(title), std::move(description),
                          [this, onDone = std::move(onDone)](const GalleryInsertResult& r) {
                            GalleryInsertResult answer = r;
                            if (r.ok()) {
                              GalleryItem item;
                              // Looks the picture up by its file: with several inserts under way,
                              // the last entry need not be the one this answer is for.
                              for (const GalleryItem& i : files_.items()) {
                                if (i.file == r.file) item = i;
                              }
                              answer.address = addressed(item).address;
                            } else {
                              ++failedInserts_;
                            }
                            if (onDone) onDone(answer);
                          });
}

void HeadlessGallery::pump() {
  files_.pump(/*all=*/true);
  // An insert refused during these answers goes into the fresh list and waits for the next pump,
  // so the loop does not run over a vector that is growing.
  auto refused = std::exchange(refused_, {});
  for (auto& answer : refused) answer();
}

// ------------------------------------------------------------------ clock

namespace {

// 2026-03-05 15:00:00, a Thursday afternoon.
constexpr std::int64_t kDefaultClock = 1772722800;

}  // namespace

HeadlessClock::HeadlessClock(std::function<double()> elapsed) : elapsed_(std::move(elapsed)), base_(kDefaultClock) {}

// Adds the time elapsed since the last set(), cut to whole seconds: 90.7 seconds after the default
// start it reads 15:01:30. gmtime_r keeps the host's time zone out of the result. Without an
// elapsed function the clock stands still.
std::tm HeadlessClock::now() const {
  const double moved = elapsed_ ? elapsed_() - baseElapsed_ : 0.0;
  const auto t = static_cast<std::time_t>(base_ + static_cast<std::int64_t>(moved));
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

void HeadlessClock::set(const std::tm& local) {
  // timegm normalises the fields it is given, so it works on a copy. It is the inverse of the
  // gmtime_r in now(), so the time set is the time read back.
  std::tm copy = local;
  base_ = static_cast<std::int64_t>(timegm(&copy));
  // Restarts the count: set to 08:00:00 at 120 seconds elapsed, the clock reads 08:00:10 at 130.
  baseElapsed_ = elapsed_ ? elapsed_() : 0.0;
}

// ------------------------------------------------------------------ dialogs

void HeadlessDialogs::showMessage(const std::string& title, const std::string& message, const std::string& button,
                                  bool dark, std::function<void()> onButton, std::function<void()> onDismiss) {
  Dialog d;
  d.kind = Dialog::Kind::Message;
  d.title = title;
  d.message = message;
  d.button = button;
  d.dark = dark;
  d.onButton = std::move(onButton);
  d.onDismiss = std::move(onDismiss);
  // onScreen_ is a stack; close() answers the dialog shown last.
  onScreen_.push_back(std::move(d));
  ++shown_;
}

void HeadlessDialogs::showAlert(const std::string& title, const std::string& message, const std::string& button,
                                std::function<void(bool confirmed)> onClose) {
  Dialog d;
  d.kind = Dialog::Kind::Alert;
  d.title = title;
  d.message = message;
  d.button = button;
  // An alert has one callback that receives the answer, where a message has one for each way of
  // closing.
  d.onClose = std::move(onClose);
  onScreen_.push_back(std::move(d));
  ++shown_;
}

void HeadlessDialogs::showToast(const std::string& text, bool longDuration) { toasts_.push_back({text, longDuration}); }

bool HeadlessDialogs::close(bool confirmed) {
  if (onScreen_.empty()) return false;
  // Taken off the stack before any callback, which may show another dialog or close the next one.
  Dialog d = std::move(onScreen_.back());
  onScreen_.pop_back();
  if (d.kind == Dialog::Kind::Alert) {
    if (d.onClose) d.onClose(confirmed);
  } else if (confirmed) {
    // A message confirmed without an onButton calls nothing; onDismiss is not a fallback.
    if (d.onButton) d.onButton();
  } else if (d.onDismiss) {
    d.onDismiss();
  }
  return true;
}

// ------------------------------------------------------------------ image picker

void HeadlessImagePicker::pick(OnPicked onPicked, OnFailed onFailed) {
  ++opened_;
  // The earlier pick is not failed here but in the next pump(), so its callback does not run
  // inside pick().
  if (pending_) replaced_.push_back(std::move(*pending_));
  pending_ = Pick{std::move(onPicked), std::move(onFailed)};
}

void HeadlessImagePicker::setDefaultHandlers(OnPicked onPicked, OnFailed onFailed) {
  defaultPicked_ = std::move(onPicked);
  defaultFailed_ = std::move(onFailed);
}

HeadlessImagePicker::Delivered HeadlessImagePicker::deliverImage(int width, int height) {
  auto image = pattern(width, height);
  if (pending_) {
    // Moved out and reset first, so that onPicked can open the picker again without its new pick
    // being wiped.
    Pick p = std::move(*pending_);
    pending_.reset();
    if (p.onPicked) p.onPicked(image);
    // Counts as delivered to the pick even if it had no onPicked; the defaults are for times when
    // no pick is pending.
    return Delivered::ToPick;
  }
  if (!hasDefaultHandlers()) return Delivered::Nowhere;
  if (defaultPicked_) defaultPicked_(image);
  return Delivered::ToDefaults;
}

HeadlessImagePicker::Delivered HeadlessImagePicker::deliverFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return deliverFailure("cannot open " + file.string());
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::shared_ptr<Texture> image;
  try {
    image = decodeImage(bytes, file.string());
  } catch (const ValueError& e) {
    // A file that cannot be opened or decoded takes the failure route, so the result tells who
    // received the error. Exceptions other than ValueError pass to the caller.
    return deliverFailure(e.what());
  }
  if (pending_) {
    Pick p = std::move(*pending_);
    pending_.reset();
    if (p.onPicked) p.onPicked(image);
    return Delivered::ToPick;
  }
  if (!hasDefaultHandlers()) return Delivered::Nowhere;
  if (defaultPicked_) defaultPicked_(image);
  return Delivered::ToDefaults;
}

HeadlessImagePicker::Delivered HeadlessImagePicker::deliverFailure(const std::string& error) {
  if (pending_) {
    Pick p = std::move(*pending_);
    pending_.reset();
    if (p.onFailed) p.onFailed(error);
    return Delivered::ToPick;
  }
  if (!hasDefaultHandlers()) return Delivered::Nowhere;
  if (defaultFailed_) defaultFailed_(error);
  return Delivered::ToDefaults;
}

void HeadlessImagePicker::pump() {
  auto replaced = std::exchange(replaced_, {});
  for (auto& p : replaced) {
    if (p.onFailed) p.onFailed("the picker was opened again");
  }
}

std::shared_ptr<Texture> HeadlessImagePicker::pattern(int width, int height) {
  auto tex = std::make_shared<Texture>(width, height, TextureFormat::RGBA32, false);
  // Spreads 0 to 255 over n pixels, both ends included: n = 5 gives 0, 63, 127, 191, 255. A single
  // pixel gets 0, which avoids dividing by zero.
  auto ramp = [](int i, int n) { return n > 1 ? static_cast<std::uint8_t>(i * 255 / (n - 1)) : std::uint8_t{0}; };
  std::uint8_t* p = tex->pixels.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      p[0] = ramp(x, width);
      p[1] = ramp(y, height);
      // Blue forms a checkerboard of 8 pixel squares: 0 at (0, 0), 255 at (8, 0), 0 again at (8,
      // 8).
      p[2] = ((x / 8 + y / 8) % 2) ? 255 : 0;
      p[3] = 255;
    }
  }
  tex->markChanged();
  return tex;
}

// ------------------------------------------------------------------ URL opener

bool HeadlessUrlOpener::open(const std::string& url) {
  // Nothing is launched; the address only goes on one of two lists, and the result says which.
  if (!allowed(url)) {
    refused_.push_back(url);
    return false;
  }
  opened_.push_back(url);
  return true;
}

// ------------------------------------------------------------------ permissions

bool HeadlessPermissions::granted(const std::string& permission) const {
  auto it = grants_.find(permission);
  // A permission nobody has set counts as granted, so only refusals need setting up.
  return it == grants_.end() || it->second;
}

void HeadlessPermissions::request(const std::string& permission, std::function<void(bool granted)> onAnswer) {
  pending_.emplace_back(permission, std::move(onAnswer));
}

void HeadlessPermissions::pump() {
  // Requests made by an answer wait for the next pump, as they would on a device.
  auto pending = std::exchange(pending_, {});
  for (auto& [permission, onAnswer] : pending) {
    // The grant is looked up now, not at the time of the request, so a change made in between
    // decides the answer.
    if (onAnswer) onAnswer(granted(permission));
  }
}

// ------------------------------------------------------------------ installation

namespace {

template <class I, class T>
std::shared_ptr<T> provideBoth(Services& services, std::shared_ptr<T> impl) {
  // One object under two types: code asking for the interface and code asking for the headless
  // class reach the same state.
  services.provide<I>(impl);
  services.provide<T>(impl);
  return impl;
}

}  // namespace

void installHeadlessDevice(Engine& engine, const HeadlessPlatform::Options& options) {
  Services& s = engine.services();
  auto gallery = provideBoth<Gallery>(s, std::make_shared<HeadlessGallery>(options.dataDir / "gallery"));
  s.addPump([weak = std::weak_ptr<HeadlessGallery>(gallery)] {
    if (auto live = weak.lock()) live->pump();
  });
  // The clock holds a reference to the engine, so it must not be read after the engine is gone.
  provideBoth<LocalClock>(s, std::make_shared<HeadlessClock>([&engine] { return engine.time().unscaledTime(); }));
  provideBoth<NativeDialogs>(s, std::make_shared<HeadlessDialogs>());
  provideBoth<ShareService>(s, std::make_shared<HeadlessShares>());
  provideBoth<UrlOpener>(s, std::make_shared<HeadlessUrlOpener>());
  provideBoth<WifiService>(s, std::make_shared<HeadlessWifiService>());
  auto picker = provideBoth<ImagePicker>(s, std::make_shared<HeadlessImagePicker>());
  auto permissions = provideBoth<Permissions>(s, std::make_shared<HeadlessPermissions>());
  // Weak: a later provide() may replace a service, and its pump must not keep it alive.
  s.addPump([weak = std::weak_ptr<HeadlessImagePicker>(picker)] {
    if (auto live = weak.lock()) live->pump();
  });
  s.addPump([weak = std::weak_ptr<HeadlessPermissions>(permissions)] {
    if (auto live = weak.lock()) live->pump();
  });
}

}  // namespace dolvik
