#pragma once
// Sharing on the desktop, which has no share sheet: every request is written to the host's log
// (its kind, subject, recipients and attachment), an attached picture is saved beside the
// app's data so that it can be sent by hand, and an e-mail opens the user's mail program as a
// "mailto:" address. Requests are also kept, as the headless shares keep them, for scripts.

#include <filesystem>
#include <future>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/headless/headless_device.hpp"

namespace dolvik {
class UrlOpener;
}

namespace dolvik::host {

// The "mailto:" address of an e-mail request: recipients, then subject, body, cc and bcc as
// percent-encoded query fields (RFC 6068).
std::string mailtoAddress(const ShareRequest& request);

class DesktopShares : public HeadlessShares {
 public:
  // `opener` may be null (nothing is opened); attachments go into `folder`.
  DesktopShares(UrlOpener* opener, std::filesystem::path folder, std::ostream& log)
      : opener_(opener), folder_(std::move(folder)), log_(log) {}
  ~DesktopShares() override;
  DesktopShares(const DesktopShares&) = delete;
  DesktopShares& operator=(const DesktopShares&) = delete;

  void share(const ShareRequest& request) override;

  // Waits for the attachments being written.
  void flush();

 private:
  UrlOpener* opener_;
  std::filesystem::path folder_;
  std::ostream& log_;
  std::vector<std::future<void>> writes_;
};

}  // namespace dolvik::host
