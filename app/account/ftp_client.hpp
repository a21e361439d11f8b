#pragma once
// The publishing client of the main scene: uploads the current photo by FTP into the public
// folder "/img/photoshalvane" of the publishing server, with an upload band and a gauge that
// follows the bytes the server has taken, then registers the photo entry on the account server.
// It also keeps small screens off Wi-Fi: below 6.5 inches Wi-Fi is switched off when the main
// scene starts, and nothing is published while it is on.
//
// The transport reads the file itself, so that a photo of any size goes out at the network's
// pace; the upload gives up only when no byte has moved for `timeoutSeconds`. A refused login or
// transfer, a time-out or a lost connection closes the connection, hides the band, shows
// "publicationEchouee" (or "publicationDelaiDepasse" for a time-out) and registers nothing.

#include <string>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {
class Image;
}  // namespace dolvik

namespace dolvik::app {

class FTPClient : public Component {
 public:
  static constexpr const char* kRemoteFolder = "/img/photoshalvane";
  static constexpr float kSmallScreenInches = 6.5f;

  std::string m_FtpHost;      // "ftp://host[:port]"; the `ftpHost` setting whenever it is set
  std::string m_FtpUsername;  // the `ftpUser` setting whenever it is set
  std::string m_FtpPassword;  // the credential "ftpPassword" whenever it is stored; never logged
  Ref<Image> jauge;
  Ref<SceneObject> bandeauUpload;
  std::string adresssPathPhoto;
  std::string fileName;
  float timeoutSeconds = 30;  // with no byte moving

  void start() override;

  void UploadProfileImage(const std::string& fileNameR, const std::string& nameSociete);
  Task DelayUpload(std::string nameSociete);
  Task AddEntry(std::string nameSociete);
  Task DelayClose();
  [[nodiscard]] bool isWifiEnabled() const;
  void setWifiEnabled(bool enabled);
  [[nodiscard]] float DeviceDiagonalSizeInches() const;

  // The public address of a remote file name: the `photoBaseUrl` setting, the folder, the name
  // (percent-encoded, as in the upload's own address).
  [[nodiscard]] std::string publicAddress(const std::string& name) const;

  static void reflect(TypeBuilder<FTPClient>& t);

 private:
  void readSettings();
  void fail(const char* messageKey, const std::string& logLine);
  void setGauge(float fill);
};

}  // namespace dolvik::app
