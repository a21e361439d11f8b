#pragma once
// Native dialogs and toasts. Callbacks run on the main thread when the user answers.

#include <functional>
#include <string>

namespace dolvik {

class NativeDialogs {
 public:
  virtual ~NativeDialogs() = default;
  // A message dialog with one button; exactly one of the two callbacks runs.
  virtual void showMessage(const std::string& title, const std::string& message, const std::string& button, bool dark,
                           std::function<void()> onButton, std::function<void()> onDismiss) = 0;
  // An alert whose callback learns whether it was confirmed (button) or not (dismissed).
  virtual void showAlert(const std::string& title, const std::string& message, const std::string& button,
                         std::function<void(bool confirmed)> onClose) = 0;
  virtual void showToast(const std::string& text, bool longDuration = false) = 0;
};

}  // namespace dolvik
