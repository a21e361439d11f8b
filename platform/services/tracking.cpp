/*
 * Parses dataset descriptions, finds a dataset's files on disk, and keeps what the tracker last
 * reported about each target. The XML reader makes one forward pass with a shared cursor and
 * throws DatasetError at the first fault, while locateDatasetFiles returns false with a message.
 * In TrackingSdk the fire methods store the new status or pose before they call the registered
 * callbacks, so a callback that asks for targetPose sees the current state. The MarkerTracker
 * helpers are plain walks over datasets().
 */
#include "platform/services/tracking.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"

namespace dolvik {

// ---------------------------------------------------------------- dataset descriptions

namespace {

// Reads the small XML subset of dataset descriptions. It never recurses, expands nothing but
// the five predefined entities and character references, and reports the line of the first
// fault.
class DatasetXmlReader {
 public:
  // Keeps a view of the text and a reference to the file name, so both must outlive the reader.
  DatasetXmlReader(std::string_view s, const std::string& file) : s_(s), file_(file) {}

  std::vector<DatasetTarget> read() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    skipMisc(true);
    if (i_ >= s_.size()) fail(i_, "no <Dataset> element");
    Tag root = startTag();
    if (root.name != "Dataset") fail(root.pos, "the root element is <" + root.name + ">, not <Dataset>");
    std::vector<DatasetTarget> targets;
    if (!root.selfClosing) {
      for (;;) {
        skipMisc(false);
        if (i_ >= s_.size()) fail(i_, "<Dataset> is not closed");
        if (s_.substr(i_, 2) == "</") {
          endTag("Dataset");
          break;
        }
        // startTag steps over its first character without looking at it, so stray text has to be
        // refused here.
        if (s_[i_] != '<') fail(i_, "unexpected text in <Dataset>");
        Tag t = startTag();
        if (t.name != "Target")
          fail(t.pos, "unexpected element <" + t.name + "> (a <Dataset> holds <Target> elements)");
        if (!t.selfClosing) {
          skipMisc(false);
          if (s_.substr(i_, 2) != "</") fail(i_, "a <Target> holds nothing");
          endTag("Target");
        }
        // The targets read so far are passed along so that a repeated name can be refused.
        targets.push_back(target(t, targets));
      }
    }
    skipMisc(false);
    if (i_ < s_.size()) fail(i_, "unexpected content after </Dataset>");
    // Also catches the self-closed <Dataset/>, which never enters the loop.
    if (targets.empty()) fail(root.pos, "the dataset names no targets");
    return targets;
  }

 private:
  struct Tag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    bool selfClosing = false;
    // Offset of the tag's "<", kept so that faults found after the tag was read still name the
    // line where it starts.
    std::size_t pos = 0;
    // The pointer leads into attrs and holds only while that vector is unchanged; null means the
    // attribute is absent, which differs from an empty value.
    [[nodiscard]] const std::string* attr(std::string_view n) const {
      for (const auto& [k, v] : attrs) {
        if (k == n) return &v;
      }
      return nullptr;
    }
  };

  [[noreturn]] void fail(std::size_t pos, const std::string& why) const {
    int line = 1;
    for (std::size_t k = 0; k < pos && k < s_.size(); ++k) line += s_[k] == '\n' ? 1 : 0;
    throw DatasetError(file_ + ":" + std::to_string(line) + ": " + why);
  }

  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool isNameStart(char c) {
    // Bytes from 0x80 up are accepted unread, so UTF-8 names pass without being decoded.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

  void skipSpace() {
    while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
  }

  // Whitespace, comments and (before the root only) the XML declaration.
  void skipMisc(bool prolog) {
    for (;;) {
      skipSpace();
      if (s_.substr(i_, 4) == "<!--") {
        // The search starts after the opening "<!--", so the dashes of "<!-->" cannot serve as the
        // closing ones too.
        std::size_t end = s_.find("-->", i_ + 4);
        if (end == std::string_view::npos) fail(i_, "unclosed comment");
        i_ = end + 3;
      } else if (s_.substr(i_, 2) == "<?") {
        // With prolog set, an instruction of whatever name is skipped unread; after the root has
        // started it is a fault.
        if (!prolog) fail(i_, "unexpected processing instruction");
        std::size_t end = s_.find("?>", i_ + 2);
        if (end == std::string_view::npos) fail(i_, "unclosed <?...?>");
        i_ = end + 2;
      } else if (s_.substr(i_, 2) == "<!") {
        fail(i_, "document type declarations and CDATA are not supported");
      } else {
        return;
      }
    }
  }

  std::string name() {
    std::size_t start = i_;
    if (i_ >= s_.size() || !isNameStart(s_[i_])) fail(i_, "a name was expected");
    while (i_ < s_.size() && isNameChar(s_[i_])) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }

  Tag startTag() {
    Tag t;
    t.pos = i_;
    ++i_;  // '<'
    t.name = name();
    for (;;) {
      // Remembers where the name or the last value ended. If no space was skipped and the tag does
      // not end, two attributes touch, as in a="1"b="2", and that is refused.
      std::size_t before = i_;
      skipSpace();
      if (i_ >= s_.size()) fail(t.pos, "<" + t.name + "> is not closed");
      if (s_[i_] == '>') {
        ++i_;
        return t;
      }
      if (s_.substr(i_, 2) == "/>") {
        i_ += 2;
        t.selfClosing = true;
        return t;
      }
      if (before == i_) fail(i_, "a space must come before an attribute");
      std::size_t at = i_;
      std::string key = name();
      skipSpace();
      if (i_ >= s_.size() || s_[i_] != '=') fail(i_, "\"=\" was expected after " + key);
      ++i_;
      skipSpace();
      std::string value = quoted();
      // Attributes are looked up by first match, so without this check a second value would be
      // silently ignored.
      if (t.attr(key)) fail(at, "attribute " + key + " is given twice");
      t.attrs.emplace_back(std::move(key), std::move(value));
    }
  }

  // Either quote character may open the value and only the same one closes it, so "it's" needs no
  // escape. Line breaks inside a value are kept as they are.
  std::string quoted() {
    if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) fail(i_, "a quoted value was expected");
    const char q = s_[i_++];
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) fail(i_, "unclosed attribute value");
      char c = s_[i_];
      if (c == q) {
        ++i_;
        return out;
      }
      if (c == '<') fail(i_, "\"<\" in an attribute value");
      if (c == '&') {
        // The result is appended and not scanned again: &amp;lt; becomes the text &lt;, and &lt;
        // can put a "<" in a value although a bare one is refused.
        out += entity();
      } else {
        out += c;
        ++i_;
      }
    }
  }

  std::string entity() {
    std::size_t semi = s_.find(';', i_);
    // The limit allows nine characters between "&" and ";", enough for #x10FFFF, and keeps a stray
    // "&" from pairing with a semicolon far along.
    if (semi == std::string_view::npos || semi - i_ > 10) fail(i_, "bad entity reference");
    std::string_view e = s_.substr(i_ + 1, semi - i_ - 1);
    const std::size_t at = i_;
    // The cursor moves past the semicolon before the name is judged, so faults below use the saved
    // position.
    i_ = semi + 1;
    if (e == "amp") return "&";
    if (e == "lt") return "<";
    if (e == "gt") return ">";
    if (e == "quot") return "\"";
    if (e == "apos") return "'";
    if (e.size() > 1 && e[0] == '#') {
      unsigned long cp = 0;
      const bool hex = e[1] == 'x';
      std::string_view digits = e.substr(hex ? 2 : 1);
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // Comparing r.ptr with the end refuses trailing characters, as in &#12z;. Zero, surrogates
      // and values above 0x10FFFF are refused because utf8 would encode them without complaint.
      if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || cp == 0 || cp > 0x10FFFF ||
          (cp >= 0xD800 && cp <= 0xDFFF)) {
        fail(at, "bad character reference &" + std::string(e) + ";");
      }
      return utf8(static_cast<char32_t>(cp));
    }
    fail(at, "unknown entity &" + std::string(e) + ";");
  }

  // Expects a code point the caller has already checked. The lead byte carries the top bits and
  // each following byte six more: 0x20AC gives 0xE2 (0x20AC >> 12 is 2), then 0x82, then 0xAC.
  static std::string utf8(char32_t cp) {
    std::string out;
    auto put = [&out](unsigned v) { out += static_cast<char>(v); };
    if (cp < 0x80) {
      put(cp);
    } else if (cp < 0x800) {
      put(0xC0 | (cp >> 6));
      put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      put(0xE0 | (cp >> 12));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    } else {
      put(0xF0 | (cp >> 18));
      put(0x80 | ((cp >> 12) & 0x3F));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    }
    return out;
  }

  // The caller must have seen "</" at the cursor, as two characters are skipped unchecked. The
  // whole tag is read before the names are compared, so the message can show both.
  void endTag(const std::string& expected) {
    std::size_t at = i_;
    i_ += 2;  // "</"
    std::string n = name();
    skipSpace();
    if (i_ >= s_.size() || s_[i_] != '>') fail(i_, "\">\" was expected to close </" + n);
    ++i_;
    if (n != expected) fail(at, "</" + n + "> closes <" + expected + ">");
  }

  // Builds a target from its attributes or throws; attributes other than name and size are
  // ignored.
  DatasetTarget target(const Tag& t, const std::vector<DatasetTarget>& earlier) const {
    DatasetTarget out;
    const std::string* n = t.attr("name");
    if (!n || n->empty()) fail(t.pos, "a <Target> needs a name");
    for (const auto& e : earlier) {
      if (e.name == *n) fail(t.pos, "target \"" + *n + "\" is named twice");
    }
    out.name = *n;
    const std::string* size = t.attr("size");
    if (!size) fail(t.pos, "target \"" + *n + "\" has no size");
    // Read as the float32 the tracking data stores, so that "1e39" (infinite there) and
    // "1e-50" (zero there) are refused rather than passed on.
    float wh[2] = {0, 0};
    const char* p = size->data();
    const char* end = size->data() + size->size();
    for (float& v : wh) {
      while (p < end && isSpace(*p)) ++p;
      // from_chars skips no leading whitespace, hence the loop before it, and leaves r.ptr where
      // the number ended. For "0.2 0.1" the first pass stops at the space and the second reads
      // 0.1; "0.2,0.1" fails because the second pass starts at the comma.
      auto r = std::from_chars(p, end, v);
      // "inf" and "nan" parse without an error code, so the value itself is tested; isnormal also
      // refuses subnormal sizes such as 1e-40.
      if (r.ec != std::errc() || !std::isfinite(v) || !(v > 0) || !std::isnormal(v)) {
        fail(t.pos, "target \"" + *n + "\": size \"" + *size + "\" is not two positive numbers (metres)");
      }
      p = r.ptr;
    }
    while (p < end && isSpace(*p)) ++p;
    // Whatever remains after the second number, such as a third one, makes the size invalid.
    if (p != end) fail(t.pos, "target \"" + *n + "\": size \"" + *size + "\" is not two positive numbers (metres)");
    out.size = {wh[0], wh[1]};
    return out;
  }

  std::string_view s_;
  const std::string& file_;
  // The cursor never passes s_.size(), which the substr calls rely on: substr at the end gives an
  // empty view, but beyond it throws.
  std::size_t i_ = 0;
};

}  // namespace

// Either the complete list is returned or DatasetError is thrown; a caller never gets part of a
// dataset.
std::vector<DatasetTarget> parseDatasetXml(std::string_view xml, const std::string& file) {
  return DatasetXmlReader(xml, file).read();
}

std::string Dataset::fileName() const { return std::filesystem::path(path_).filename().string(); }

// Drops the folder and the last extension: "sets/Cards.xml" gives "Cards", where fileName gives
// "Cards.xml".
std::string Dataset::name() const { return std::filesystem::path(path_).stem().string(); }

// Names are compared exactly, case included. The pointer leads into targets_ and holds only while
// that list is unchanged.
const DatasetTarget* Dataset::findTarget(std::string_view name) const {
  for (const auto& t : targets_) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// ---------------------------------------------------------------- the marker tracker

std::vector<Dataset*> MarkerTracker::activeDatasets() const {
  std::vector<Dataset*> out;
  for (Dataset* d : datasets()) {
    if (d->active()) out.push_back(d);
  }
  return out;
}

std::string MarkerTracker::firstActiveDatasetFileName() const {
  for (Dataset* d : datasets()) {
    if (d->active()) return d->fileName();
  }
  return {};
}

int MarkerTracker::activateDatasetsContaining(std::string_view part) {
  int n = 0;
  for (Dataset* d : datasets()) {
    // activateDataset comes last in the condition, so it runs only on inactive matches, and only
    // successes are counted. Datasets already active do not add to the result, so 0 does not mean
    // that nothing matched. An empty part matches every path.
    if (!d->active() && d->path().find(part) != std::string::npos && activateDataset(*d)) ++n;
  }
  return n;
}

// Inactive datasets are searched too, so true does not mean the target can be detected now.
bool MarkerTracker::knowsTarget(std::string_view name) const {
  for (Dataset* d : datasets()) {
    if (d->findTarget(name)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- SDK

bool TrackingSdk::startMarkerTracker() {
  // Without a marker tracker this reports false, the same as a failed start.
  MarkerTracker* t = markerTracker();
  return t && t->start();
}

void TrackingSdk::stopMarkerTracker() {
  if (MarkerTracker* t = markerTracker()) t->stop();
}

bool TrackingSdk::markerTrackerRunning() {
  MarkerTracker* t = markerTracker();
  return t && t->running();
}

TrackingSdk::CallbackId TrackingSdk::onEngineStarted(Component& owner, std::function<void()> fn) {
  // All five callback lists take ids from this one counter, so removeCallback can try them in turn
  // without removing another kind's callback.
  CallbackId id = nextId_++;
  started_.add(id, owner, std::move(fn));
  return id;
}

TrackingSdk::CallbackId TrackingSdk::onPaused(Component& owner, std::function<void(bool)> fn) {
  CallbackId id = nextId_++;
  paused_.add(id, owner, std::move(fn));
  return id;
}

TrackingSdk::CallbackId TrackingSdk::onInitError(Component& owner, std::function<void(const std::string&)> fn) {
  CallbackId id = nextId_++;
  initError_.add(id, owner, std::move(fn));
  return id;
}

TrackingSdk::CallbackId TrackingSdk::onTargetStatus(Component& owner,
                                                    std::function<void(const std::string&, TargetStatus)> fn) {
  CallbackId id = nextId_++;
  status_.add(id, owner, std::move(fn));
  return id;
}

TrackingSdk::CallbackId TrackingSdk::onTargetPose(Component& owner,
                                                  std::function<void(const std::string&, const TargetPose&)> fn) {
  CallbackId id = nextId_++;
  pose_.add(id, owner, std::move(fn));
  return id;
}

bool TrackingSdk::removeCallback(CallbackId id) {
  return started_.remove(id) || paused_.remove(id) || initError_.remove(id) || status_.remove(id) || pose_.remove(id);
}

namespace {
// The statuses under which a stored pose may be used; targetPose and fireTargetStatus both rely on
// it, so a new status that carries a pose must be added here.
bool hasPose(TargetStatus s) {
  return s == TargetStatus::Detected || s == TargetStatus::Tracked || s == TargetStatus::ExtendedTracked;
}
}  // namespace

std::optional<TargetPose> TrackingSdk::targetPose(std::string_view target) const {
  auto it = targets_.find(target);
  // Empty for an unknown target or a status without a pose. The stored pose can itself still be
  // empty, when a target was reported as found but no pose has followed yet.
  if (it == targets_.end() || !hasPose(it->second.status)) return std::nullopt;
  return it->second.pose;
}

void TrackingSdk::fireEngineStarted() {
  // Set before the handlers run, so the flag already holds when they are called.
  engineStarted_ = true;
  started_.call("engine-started", true);
}

void TrackingSdk::firePaused(bool paused) { paused_.call("pause", false, paused); }

void TrackingSdk::fireInitError(const std::string& message) { initError_.call("initialization-error", false, message); }

void TrackingSdk::fireTargetStatus(const std::string& target, TargetStatus status) {
  // The first report of a target creates its entry, so targets need no registration.
  TargetState& state = targets_[target];
  state.status = status;
  // A pose from before the target was lost must not place anything when it is found again.
  if (!hasPose(status)) state.pose.reset();
  status_.call("target-status", false, target, status);
}

void TrackingSdk::fireTargetPose(const std::string& target, const TargetPose& pose) {
  // Stored whatever the status is. A pose that arrives before its status stays hidden from
  // targetPose until a status with a pose is reported, yet the callbacks below receive it at once.
  targets_[target].pose = pose;
  pose_.call("target-pose", false, target, pose);
}

// Fills out only on success and sets error only on failure. The .xml and its .dat must both lie
// inside the folder and exist.
bool locateDatasetFiles(const std::filesystem::path& folder, const std::string& path, DatasetFiles& out,
                        std::string& error) {
  namespace fs = std::filesystem;
  std::string relative = path;
  std::error_code ec;
  if (fs::path(path).is_absolute()) {
    // Both paths are resolved first, so links and ".." cannot hide where the file really is. With
    // folder /a/sets, /a/sets/x/c.xml becomes x/c.xml, while /a/other/c.xml becomes ../other/c.xml
    // and is refused by its first part.
    const fs::path inside = fs::weakly_canonical(path, ec).lexically_relative(fs::weakly_canonical(folder, ec));
    if (ec || inside.empty() || *inside.begin() == "..") {
      error = path + ": refused: the dataset lies outside the streaming-assets folder";
      return false;
    }
    // From here an absolute path is handled like a relative one and passes the same confine check.
    relative = inside.generic_string();
  }
  std::string why;
  const fs::path file = AssetDatabase::confine(folder, relative, why);
  if (file.empty()) {
    error = path + ": refused: " + why;
    return false;
  }
  // The comparison is exact, so ".XML" is refused as well.
  if (file.extension() != ".xml") {
    error = path + ": a dataset is loaded from its .xml description";
    return false;
  }
  if (!fs::is_regular_file(file, ec)) {
    error = path + ": no such file";
    return false;
  }
  // The data file takes the description's relative path with the extension changed, x/c.xml giving
  // x/c.dat. It is confined separately, since it may be a link leading elsewhere even when the
  // .xml is not.
  fs::path datRelative = fs::path(relative);
  datRelative.replace_extension(".dat");
  const std::string datName = datRelative.filename().string();
  const fs::path dat = AssetDatabase::confine(folder, datRelative.generic_string(), why);
  if (dat.empty()) {
    error = path + ": its tracking data " + datName + " is refused: " + why;
    return false;
  }
  if (!fs::is_regular_file(dat, ec)) {
    error = path + ": its tracking data " + datName + " is missing";
    return false;
  }
  out = DatasetFiles{file, dat, datName};
  return true;
}

}  // namespace dolvik
