#pragma once
// The device's local wall clock, for the dates and time stamps the app writes (photo titles,
// the date printed on photos, the photo entry sent to the account server). Frame time is not
// wall time: a paused app's clock still moves.

#include <ctime>

namespace dolvik {

class LocalClock {
 public:
  virtual ~LocalClock() = default;
  // The local time, broken down.
  [[nodiscard]] virtual std::tm now() const = 0;
};

// The system's own clock and time zone.
class SystemLocalClock final : public LocalClock {
 public:
  [[nodiscard]] std::tm now() const override {
    const std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
  }
};

}  // namespace dolvik
