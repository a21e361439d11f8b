/*
 * Uploads a photo to the FTP server while a gauge shows its progress, then records it with the
 * account server. UploadProfileImage() stores the path and starts DelayUpload(), which reads the
 * settings again, polls the transfer once per frame and on success starts AddEntry() and
 * DelayClose(). Problems found by DelayUpload() go through fail(), which resets the band and the
 * gauge and shows a dialog. The tasks share fileName and adresssPathPhoto: the first must be set
 * before the upload task runs, the second before AddEntry() builds its post.
 */
#include "app/account/ftp_client.hpp"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "app/account/account_client.hpp"
#include "app/shell/scene_texts.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/services/clock.hpp"
#include "platform/services/credentials.hpp"
#include "platform/services/device.hpp"
#include "platform/services/dialogs.hpp"
#include "platform/services/ftp.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "platform/services/text_lookup.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

// A file name as one segment of a URL: bytes other than unreserved ones percent-encoded (a
// photo's name has spaces, and may have any UTF-8).
std::string urlSegment(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // The limit of 0x80 keeps the locale from passing high bytes as letters, so UTF-8 sequences
    // are always encoded.
    if (std::isalnum(c) && c < 0x80) {
      out += ch;
    } else if (ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += ch;
    } else {
      // The high half of the byte comes first: a space, 0x20, gives "%20", and the two bytes of
      // "é" give "%C3%A9".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string withoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// The deployment's values win over the scene's, and are read again at each upload, so that a
// changed setting needs no restart.
void FTPClient::readSettings() {
  // An empty or missing value leaves the field alone, so a setting cleared while the app runs
  // keeps the last value read.
  if (const auto* settings = optionalService<Settings>(engine())) {
    if (auto v = settings->get("ftpHost"); !v.empty()) m_FtpHost = v;
    if (auto v = settings->get("ftpUser"); !v.empty()) m_FtpUsername = v;
  }
  if (const auto* credentials = optionalService<CredentialStore>(engine())) {
    if (auto v = credentials->get("ftpPassword"); v && !v->empty()) m_FtpPassword = *v;
  }
}

void FTPClient::start() {
  readSettings();
  if (DeviceDiagonalSizeInches() < kSmallScreenInches && isWifiEnabled()) setWifiEnabled(false);
}

// A platform whose Wi-Fi the app cannot control reports it as off.
bool FTPClient::isWifiEnabled() const {
  const auto* wifi = optionalService<WifiService>(engine());
  return wifi && wifi->isEnabled();
}

void FTPClient::setWifiEnabled(bool enabled) {
  if (auto* wifi = optionalService<WifiService>(engine())) wifi->setEnabled(enabled);
}

float FTPClient::DeviceDiagonalSizeInches() const {
  const Screen& screen = engine().input().screen();
  const float dpi = screen.dpi();
  // Written as a negation so that NaN is caught too. The 0 returned for an unknown density falls
  // below any positive limit, so start() then treats the screen as small.
  if (!(dpi > 0)) return 0;
  // Pixels over density give inches: 960 by 1280 at 320 dpi is 3 by 4 inches, a diagonal of 5.
  const float w = static_cast<float>(screen.width()) / dpi;
  const float h = static_cast<float>(screen.height()) / dpi;
  return std::sqrt(w * w + h * h);
}

std::string FTPClient::publicAddress(const std::string& name) const {
  const auto* settings = optionalService<Settings>(engine());
  // Without the setting the base is empty and the result starts at the remote folder. The name is
  // encoded as in the upload address, so both point at the same file name.
  const std::string base = settings ? withoutTrailingSlash(settings->get("photoBaseUrl")) : std::string();
  return base + kRemoteFolder + "/" + urlSegment(name);
}

void FTPClient::setGauge(float fill) {
  if (Image* image = jauge.get()) image->setFillAmount(fill);
}

void FTPClient::UploadProfileImage(const std::string& fileNameR, const std::string& nameSociete) {
  fileName = fileNameR;
  // With Wi-Fi on, this call only switches it off and returns. An upload starts on a later call,
  // made while it reads as off.
  if (isWifiEnabled()) {
    setWifiEnabled(false);
    return;
  }
  if (SceneObject* band = bandeauUpload.get()) band->setActive(true);
  startTask("DelayUpload", DelayUpload(nameSociete));
}

void FTPClient::fail(const char* messageKey, const std::string& logLine) {
  engine().log().write(logLine);
  // The band and gauge are reset before the dialog service is looked up, so they are cleared even
  // when no dialog can be shown.
  if (SceneObject* band = bandeauUpload.get()) band->setActive(false);
  setGauge(0);
  NativeDialogs* dialogs = requiredService<NativeDialogs>(engine());
  if (!dialogs) return;
  // Without a text lookup the dialog shows the key.
  const TextLookup* lookup = sceneTexts(engine());
  const std::string message = lookup ? lookup->get(messageKey) : std::string(messageKey);
  auto onOk = [dialogs] { dialogs->showToast("Positive button Click"); };
  auto onDismiss = [dialogs] { dialogs->showToast("Dismissed"); };
  dialogs->showMessage("", message, "Ok", /*dark=*/true, onOk, onDismiss);
}

// The company name is taken by value because the task outlives the call that started it; a
// reference could dangle after the first wait.
Task FTPClient::DelayUpload(std::string nameSociete) {
  co_await endOfFrame();
  readSettings();
  const std::filesystem::path local(fileName);
  const std::string name = local.filename().string();
  // With an error code, a missing or unreadable file is reported through fail() instead of
  // throwing out of the task. The name is empty when the path ends in a separator.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(local, ec);
  if (ec || name.empty()) {
    fail("publicationEchouee", "Upload failed: cannot read \"" + fileName + "\"");
    co_return;
  }
  FtpClient* ftp = requiredService<FtpClient>(engine());
  if (!ftp) {
    fail("publicationEchouee", "Upload failed: no FTP client");
    co_return;
  }
  const std::string url = withoutTrailingSlash(m_FtpHost) + kRemoteFolder + "/" + urlSegment(name);
  // Set before AddEntry() is started, which sends this address and not the FTP one.
  adresssPathPhoto = publicAddress(name);
  // Local to this task: a second publish runs its own upload, and an upload whose component
  // goes away is dropped, which closes its connection.
  std::unique_ptr<FtpUpload> upload = ftp->storeFile(url, {m_FtpUsername, m_FtpPassword}, local, size);

  std::uint64_t seen = 0;
  // The time-out measures standstill, not total duration: each change in the byte count restarts
  // it. With a limit of 10 seconds, a transfer may run for a minute as long as it keeps moving.
  double lastMoved = engine().time().unscaledTime();
  // No progress value equals -1, so the first pass sets and logs the gauge even at 0; later passes
  // do so only when the value changes.
  float shown = -1;
  for (;;) {
    const std::uint64_t sent = upload->bytesSent();
    if (sent != seen) {
      seen = sent;
      lastMoved = engine().time().unscaledTime();
    }
    // An empty file counts as complete, which avoids dividing by zero. Otherwise 512 of 2048 bytes
    // gives 0.25.
    const float progress = size == 0 ? 1.0f : static_cast<float>(static_cast<double>(sent) / static_cast<double>(size));
    if (progress != shown) {
      shown = progress;
      setGauge(progress);
      engine().log().write("Finish Uploading " + std::to_string(progress));
    }
    // Tested after the gauge update, so the last count is shown, and before the time-out, so a
    // finished transfer is not aborted.
    if (upload->done()) break;
    if (engine().time().unscaledTime() - lastMoved > timeoutSeconds) {
      upload->abort();
      fail("publicationDelaiDepasse", "Timed out");
      co_return;
    }
    co_await nextFrame();
  }
  // The loop also ends for an upload that finished with an error, so success is decided here.
  if (upload->failed()) {
    fail("publicationEchouee", "Upload failed: " + upload->error());
    co_return;
  }
  setGauge(1);
  engine().log().write("Upload successful.");
  // Both tasks are started without waiting for either, so the band closes on its own schedule even
  // if the server is slow to answer the entry.
  startTask("AddEntry", AddEntry(nameSociete));
  startTask("DelayClose");
}

Task FTPClient::AddEntry(std::string nameSociete) {
  std::tm now{};
  if (const auto* clock = optionalService<LocalClock>(engine())) {
    now = clock->now();
  } else {
    now = SystemLocalClock().now();
  }
  auto request =
      account::AccountClient::of(engine()).photoEntry(nameSociete, account::photoEntryDate(now), adresssPathPhoto);
  co_await *request;
  // The plain style: a failed request reads as an empty reply, which is not reported.
  const std::string text = account::outcomeOf(request->reply(), account::Style::Plain).text;
  engine().log().write("W " + text);
  // The answer affects only the log: the file is already uploaded, and a missing entry neither
  // retries nor shows a dialog.
  if (account::photoEntryRecorded(text)) engine().log().write("Success");
}

Task FTPClient::DelayClose() {
  // Leaves the full gauge visible for half a second, then empties it for the next upload.
  co_await wait(0.5);
  if (SceneObject* band = bandeauUpload.get()) band->setActive(false);
  setGauge(0);
}

void FTPClient::reflect(TypeBuilder<FTPClient>& t) {
  using S = FTPClient;
  // DelayUpload, AddEntry and DelayClose are also the names given to startTask(), so both places
  // must change together.
  t.field("m_FtpHost", &S::m_FtpHost)
      .field("m_FtpUsername", &S::m_FtpUsername)
      .field("m_FtpPassword", &S::m_FtpPassword)
      .field("jauge", &S::jauge)
      .field("bandeauUpload", &S::bandeauUpload)
      .field("adresssPathPhoto", &S::adresssPathPhoto)
      .field("fileName", &S::fileName)
      .field("timeoutSeconds", &S::timeoutSeconds)
      .op("UploadProfileImage", &S::UploadProfileImage)
      .op("DelayUpload", &S::DelayUpload)
      .op("AddEntry", &S::AddEntry)
      .op("DelayClose", &S::DelayClose)
      .op("isWifiEnabled", &S::isWifiEnabled)
      .op("setWifiEnabled", &S::setWifiEnabled)
      .op("DeviceDiagonalSizeInches", &S::DeviceDiagonalSizeInches);
}

}  // namespace dolvik::app
