#pragma once
// Device facts and switches: system information, Wi-Fi, runtime permissions.

#include <functional>
#include <string>

namespace dolvik {

// What the system says about itself.
struct SystemInfo {
  std::string deviceModel = "Headless";
  std::string platform = "Android";  // the running platform's name
  std::string language = "English";  // the system language's English name
};

class WifiService {
 public:
  virtual ~WifiService() = default;
  [[nodiscard]] virtual bool isEnabled() const = 0;
  // False when the system refused the change.
  virtual bool setEnabled(bool enabled) = 0;
};

// The runtime permission that recording from the microphone needs.
inline constexpr const char* kMicrophonePermission = "android.permission.RECORD_AUDIO";

class Permissions {
 public:
  virtual ~Permissions() = default;
  [[nodiscard]] virtual bool granted(const std::string& permission) const = 0;
  virtual void request(const std::string& permission, std::function<void(bool granted)> onAnswer) = 0;
};

}  // namespace dolvik
