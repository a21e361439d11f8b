/*
 * Carries out share requests on a machine that has no share sheet. Each request goes to the base
 * class, is described in the log, has its picture encoded and written by a background task and, if
 * it is an e-mail, becomes an address for the URL opener. The tasks are held as futures in
 * writes_: share() adds to them and drops the finished ones, flush() waits for the rest. Code that
 * reads a saved picture has to call flush() first.
 */
#include "host/desktop_shares.hpp"

#include <cstdio>
#include <fstream>
#include <ostream>

#include "platform/codecs/image_codec.hpp"
#include "platform/render/texture.hpp"
#include "platform/services/url_opener.hpp"

namespace dolvik::host {

namespace {

// Works on bytes, so UTF-8 text gives one escape per byte: a space becomes %20, "é" becomes
// %C3%A9. The loop variable is unsigned so that bytes from 0x80 up print as two digits and fit hex
// with its terminator.
std::string percentEncoded(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, bool encode) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ',';
    // '@' stays readable in the address part; anything else that could end it is encoded.
    out += encode ? percentEncoded(p) : p;
  }
  return out;
}

// A file name of the attachment that cannot leave its folder.
std::string safeFileName(std::string name) {
  for (char& c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  // Checked before the extension is added, so an empty name ends as "shared.png", and "a/b",
  // already changed above, as "a_b.png".
  if (name.empty() || name == "." || name == "..") name = "shared";
  if (name.find('.') == std::string::npos) name += ".png";
  return name;
}

}  // namespace

std::string mailtoAddress(const ShareRequest& r) {
  std::string to;
  for (const std::string& a : r.recipients) {
    if (!to.empty()) to += ',';
    // An address that itself contains "%40" is not altered below: its percent sign has become %25,
    // so it reads "%2540".
    std::string enc = percentEncoded(a);
    // Keep "@" as written: mail programs show the address as it is.
    for (std::size_t at; (at = enc.find("%40")) != std::string::npos;) enc.replace(at, 3, "@");
    to += enc;
  }
  std::string query;
  auto field = [&query](const char* name, const std::string& value) {
    if (value.empty()) return;
    // Empty values are skipped, so the '?' goes to the first field that has one: without a
    // subject, the body opens the query.
    query += query.empty() ? '?' : '&';
    query += name;
    query += '=';
    query += percentEncoded(value);
  };
  field("subject", r.subject);
  field("body", r.body);
  field("cc", joined(r.cc, false));
  field("bcc", joined(r.bcc, false));
  return "mailto:" + to + query;
}

DesktopShares::~DesktopShares() { flush(); }

void DesktopShares::flush() {
  // wait() rather than get(): an exception kept in a future is not rethrown here, which matters
  // because the destructor calls this.
  for (auto& w : writes_) w.wait();
  writes_.clear();
}

void DesktopShares::share(const ShareRequest& request) {
  HeadlessShares::share(request);
  log_ << "dolvik: share (" << toString(request.kind) << ")";
  if (!request.app.empty()) log_ << " to " << request.app;
  if (!request.recipients.empty()) log_ << " to " << joined(request.recipients, false);
  if (!request.subject.empty()) log_ << ", subject \"" << request.subject << "\"";
  if (!request.file.empty()) log_ << ", file " << request.file.string();
  if (request.image) {
    const std::filesystem::path file = folder_ / safeFileName(request.imageName);
    log_ << ", picture saved as " << file.string();
    // Encoding a full-screen picture takes longer than a frame: off the main thread.
    std::shared_ptr<Texture> image = request.image;
    std::filesystem::path folder = folder_;
    // The task holds its own copies of the paths and a share of the picture, so it does not depend
    // on the request outliving this call.
    writes_.push_back(std::async(std::launch::async, [image, file, folder] {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      const std::vector<std::uint8_t> png = encodePng(*image);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }));
  }
  log_ << "\n";
  const bool email = request.kind == ShareRequest::Kind::Email || request.kind == ShareRequest::Kind::FileEmail;
  if (email && opener_) {
    const std::string address = mailtoAddress(request);
    if (!opener_->open(address)) log_ << "dolvik: share: no mail program took " << address << "\n";
  }
  // Finished writes are let go of as new ones come, so that the list stays short.
  std::erase_if(writes_,
                [](std::future<void>& w) { return w.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

}  // namespace dolvik::host
