#pragma once
// Share sheets and the e-mail composer.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dolvik {

class Texture;

struct ShareRequest {
  enum class Kind { Chooser, Email, FileEmail, App };
  Kind kind = Kind::Chooser;
  std::string subject;
  std::string body;
  std::string chooserTitle;
  std::vector<std::string> recipients, cc, bcc;
  std::shared_ptr<Texture> image;  // an attached picture
  std::string imageName;           // the file name it is shared under
  std::filesystem::path file;      // an attached file
  std::string app;                 // the named app ("Instagram", "Facebook")
};

const char* toString(ShareRequest::Kind kind);  // "chooser", "email", "file-email", "app"

class ShareService {
 public:
  virtual ~ShareService() = default;
  // Hands the request to the platform; what the user does with it is not reported.
  virtual void share(const ShareRequest& request) = 0;
};

}  // namespace dolvik
