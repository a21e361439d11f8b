#pragma once
// The desktop's opener for addresses: hands each allowed address to xdg-open (or the program
// given) as its one argument, with no shell in between. The child runs detached from the
// app's standard streams; it is reaped, without waiting, by reap() once a frame.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/services/url_opener.hpp"

namespace dolvik {

class Services;

class DesktopUrlOpener : public UrlOpener {
 public:
  // `program` is looked up on PATH unless it holds a '/'.
  explicit DesktopUrlOpener(std::string program = "xdg-open");
  ~DesktopUrlOpener() override;
  DesktopUrlOpener(const DesktopUrlOpener&) = delete;
  DesktopUrlOpener& operator=(const DesktopUrlOpener&) = delete;

  // False for an address allowed() refuses, or when the program could not be started.
  bool open(const std::string& url) override;
  // Collects the children that have exited; never blocks.
  void reap();
  // Children started and not yet reaped.
  [[nodiscard]] std::size_t running() const { return children_.size(); }
  [[nodiscard]] const std::string& program() const { return program_; }

 private:
  std::string program_;
  std::vector<pid_t> children_;
};

// Provides a DesktopUrlOpener as the UrlOpener, reaped by the services' pump.
std::shared_ptr<DesktopUrlOpener> provideDesktopUrlOpener(Services& services, std::string program = "xdg-open");

}  // namespace dolvik
