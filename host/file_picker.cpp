/*
 * Serves picture requests from a given file or from files dropped on the window. Each file is read
 * and decoded in a background task whose future moves from pending_ or toDefaults_ to its handlers
 * in pump(), the one place where picked and failed callbacks are called. pick(), dropped() and
 * cancel() only change state and queue failures, so the host has to call pump() regularly for
 * results to arrive.
 */
#include "host/file_picker.hpp"

#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/codecs/image_codec.hpp"
#include "platform/render/texture.hpp"

namespace dolvik::host {

namespace {

// Larger files than this are not pictures a phone's gallery would hand over.
constexpr std::uintmax_t kMaxPictureBytes = 64u << 20;

// The future must be valid, as waiting on an empty one is undefined; pump() checks this for
// pending_ first.
template <class T>
bool ready(const std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

FilePicker::~FilePicker() {
  // A pick that still waits for a file has an empty future, which must not be waited on.
  if (pending_ && pending_->read.valid()) pending_->read.wait();
  for (auto& r : toDefaults_) r.wait();
  for (auto& r : abandoned_) r.wait();
}

std::future<FilePicker::Read> FilePicker::startRead(const std::filesystem::path& file) {
  return std::async(std::launch::async, [file]() -> Read {
    try {
      std::error_code ec;
      // The size is looked up before reading, so an oversized file is refused without being
      // loaded.
      const std::uintmax_t size = std::filesystem::file_size(file, ec);
      if (ec) return {nullptr, "cannot read " + file.string() + ": " + ec.message()};
      if (size > kMaxPictureBytes) return {nullptr, file.string() + " is too large for a picture"};
      std::ifstream in(file, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A file that could not be opened, or changed length meanwhile, shows up as a byte count
      // that differs from the size.
      if (in.bad() || bytes.size() != size) return {nullptr, "cannot read " + file.string()};
      return {decodeImage(bytes, file.string()), {}};
    } catch (const std::exception& e) {
      return {nullptr, e.what()};
    }
  });
}

void FilePicker::pick(OnPicked onPicked, OnFailed onFailed) {
  if (pending_) {
    // A read under way finishes on its own; its picture is not wanted any more.
    if (pending_->read.valid()) abandoned_.push_back(std::move(pending_->read));
    fail(std::move(pending_->onFailed), "the picker was opened again");
    pending_.reset();
  }
  // The empty future marks the pick as waiting for a file; waitingForFile() tests just that.
  pending_ = Pending{std::move(onPicked), std::move(onFailed), {}};
  if (file_) {
    pending_->read = startRead(*file_);
  } else if (onWaiting_) {
    onWaiting_();
  }
}

void FilePicker::setDefaultHandlers(OnPicked onPicked, OnFailed onFailed) {
  defaultPicked_ = std::move(onPicked);
  defaultFailed_ = std::move(onFailed);
}

void FilePicker::dropped(const std::filesystem::path& file) {
  // A pick whose read has already started takes no second file, so the drop goes to the default
  // handlers.
  if (waitingForFile()) {
    pending_->read = startRead(file);
  } else {
    toDefaults_.push_back(startRead(file));
  }
}

bool FilePicker::cancel() {
  if (!waitingForFile()) return false;
  fail(std::move(pending_->onFailed), kCancelled);
  pending_.reset();
  return true;
}

void FilePicker::pump() {
  std::erase_if(abandoned_, [](const std::future<Read>& f) { return ready(f); });
  // What the callbacks start waits for the next pump.
  auto failures = std::exchange(failures_, {});
  // The loop runs over a list moved out of the member, because a callback that calls pick() or
  // cancel() may add to failures_.
  for (auto& [onFailed, error] : failures) {
    if (onFailed) onFailed(error);
  }
  auto deliver = [](Read r, const OnPicked& onPicked, const OnFailed& onFailed) {
    if (r.image) {
      if (onPicked) onPicked(std::move(r.image));
    } else if (onFailed) {
      onFailed(r.error);
    }
  };
  if (pending_ && pending_->read.valid() && ready(pending_->read)) {
    // The pick is taken out before its callback runs, so a callback that opens the picker again
    // starts a new pick instead of replacing this one.
    Pending p = std::move(*pending_);
    pending_.reset();
    deliver(p.read.get(), p.onPicked, p.onFailed);
  }
  // Reads are handed over as they finish, so a small file can overtake a large one dropped
  // earlier. After an erase, i already stands at the next read.
  for (std::size_t i = 0; i < toDefaults_.size();) {
    if (!ready(toDefaults_[i])) {
      ++i;
      continue;
    }
    Read r = toDefaults_[i].get();
    toDefaults_.erase(toDefaults_.begin() + static_cast<std::ptrdiff_t>(i));
    deliver(std::move(r), defaultPicked_, defaultFailed_);
  }
}

}  // namespace dolvik::host
