/*
 * Turns the command line into HostOptions and works out the default data folder. The parser goes
 * through the arguments once, left to right, writing over the caller's defaults as it goes, so a
 * later option beats an earlier one and a failure leaves the values already read in place. The
 * swap for --landscape waits until the end, so it works on either side of --size.
 */
#include "host/host_options.hpp"

#include <charconv>
#include <utility>

namespace dolvik::host {

namespace {

// The whole text must be a number: "540px" stops early at the p, and empty text or a leading space
// fails outright.
bool toInt(const std::string& s, int& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool toDouble(const std::string& s, double& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

bool parseHostOptions(const std::vector<std::string>& args, HostOptions& o, std::string& error, bool& help) {
  help = false;
  bool landscape = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value so that the loop does not take it for an option. The next argument
    // is accepted whatever it looks like, even if it starts with dashes.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    // Ends the parse at once, so mistakes after --help go unreported, while one before it has
    // already failed.
    if (a == "--help" || a == "-h") {
      help = true;
      return true;
    } else if (a == "--size") {
      std::string w, h;
      if (!value(w) || !value(h)) {
        // Replaces the message from value(), which would not mention both numbers.
        error = "--size needs a width and a height";
        return false;
      }
      if (!toInt(w, o.width) || !toInt(h, o.height) || o.width < 16 || o.height < 16 || o.width > 8192 ||
          o.height > 8192) {
        error = "--size needs two whole numbers of pixels from 16 to 8192, not " + w + " " + h;
        return false;
      }
    } else if (a == "--landscape") {
      landscape = true;
    } else if (a == "--no-vsync") {
      o.vsync = false;
    } else if (a == "--assets" || a == "--data" || a == "--pictures" || a == "--screenshot" || a == "--script" ||
               a == "--pick") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = a + " needs a path";
        return false;
      }
      if (a == "--assets") o.assetsDir = v;
      if (a == "--data") o.dataDir = v;
      if (a == "--pictures") o.picturesDir = v;
      if (a == "--screenshot") o.screenshot = v;
      if (a == "--script") o.script = v;
      if (a == "--pick") o.pick = v;
    } else if (a == "--camera") {
      if (!value(o.camera)) return false;
    } else if (a == "--after") {
      if (!value(v)) return false;
      if (!toDouble(v, o.screenshotAfter) || o.screenshotAfter < 0) {
        error = "--after needs a number of seconds, not " + v;
        return false;
      }
    } else {
      error = "unknown argument " + a;
      return false;
    }
  }
  // A phone turned on its side: the long side across.
  if (landscape && o.width < o.height) std::swap(o.width, o.height);
  return true;
}

std::filesystem::path defaultDataDir(const Settings::Environment& environment) {
  // An unset variable and an empty environment function both read as empty text, so the checks
  // below need no null case.
  auto var = [&](const char* name) -> std::string {
    const char* v = environment ? environment(name) : nullptr;
    return v ? std::string(v) : std::string();
  };
  // A relative XDG_DATA_HOME is invalid and is to be ignored.
  const std::filesystem::path xdg = var("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg / "dolvik";
  const std::filesystem::path home = var("HOME");
  if (!home.empty()) return home / ".local" / "share" / "dolvik";
  return {};
}

}  // namespace dolvik::host
