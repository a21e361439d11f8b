/*
 * Gives scripts their commands for storage and device facts: generated files, system settings,
 * preferences and deployment settings, plus read-only states for the app's folders.
 * installStorageCommands registers lambdas on the session, and each lambda looks up its platform
 * service when it runs, not when it is registered. Preference writes from the pref command and
 * from path assignment both go through writePref, which narrows numbers to 32 bits before the
 * store sees them. Reads come back through asValue.
 */
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <variant>

#include "platform/desktop/desktop_files.hpp"
#include "platform/desktop/file_credentials.hpp"
#include "platform/desktop/sqlite_preferences.hpp"
#include "platform/services/device.hpp"
#include "platform/services/files.hpp"
#include "platform/services/services.hpp"
#include "platform/services/settings.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

namespace {

// Throws instead of returning null, so callers can chain straight onto the reference. The text in
// what goes into the script error.
template <class T>
T& service(Session& s, const char* what) {
  T* t = s.engine().services().find<T>();
  if (!t) throw ScriptError(std::string("not available: ") + what + " (platform services)");
  return *t;
}

// A name written bare, quoted, or as a $PATH.
std::string nameArg(Session& s, const Token& t) {
  // A word that starts with $ is left to s.text to resolve. An empty word comes back as it is, so
  // a caller that needs a name must check for that itself.
  if (t.kind == Token::Kind::Word && (t.text.empty() || t.text[0] != '$')) return t.text;
  return s.text(t);
}

// Both limits are allowed: 2147483647 passes and 2147483648 throws. The check has to come before
// the cast, which would otherwise change the number silently.
std::int32_t toInt32(long long v, const std::string& what) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    throw ScriptError(what + " does not fit a 32-bit integer");
  }
  return static_cast<std::int32_t>(v);
}

// Infinity and NaN skip the range check because a float can hold them. A finite 1e39 is above the
// float maximum of about 3.4e38 and throws, while a value in range may still lose precision.
float toFloat32(double v, const std::string& what) {
  if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
    throw ScriptError(what + " does not fit a 32-bit decimal");
  }
  return static_cast<float>(v);
}

// Writes go through the store as the app's would: a write that fails is reported on the
// engine's diagnostics, which fails the file unless a line expects it.
void writePref(Session& s, const std::string& key, const Value& v) {
  auto& prefs = service<SqlitePreferenceStore>(s, "preferences");
  // The kind of the value chooses the stored type, so the text "5" is stored as a string and not
  // as an integer.
  switch (v.kind()) {
    case Value::Kind::Int:
      prefs.setInt(key, toInt32(v.asInt(), v.toString()));
      break;
    case Value::Kind::Float:
      prefs.setFloat(key, toFloat32(v.asNumber(), v.toString()));
      break;
    case Value::Kind::String:
      prefs.setString(key, v.asString());
      break;
    default:
      throw ScriptError("a preference holds an integer, a decimal or a text, not " + v.kindName());
  }
}

// The generic lambda is compiled for each alternative of the variant, so a type added to Stored
// also needs a matching Value constructor.
Value asValue(const SqlitePreferenceStore::Stored& stored) {
  return std::visit([](const auto& x) { return Value(x); }, stored);
}

std::string pathText(const std::filesystem::path& p) { return p.string(); }

}  // namespace

void installStorageCommands(Session& session) {
  // `file "NAME" bytes N`: a file of N seeded bytes in the persistent data folder (a photo to
  // publish, of the size a test needs); its path is `app.lastFile`.
  auto lastFile = std::make_shared<std::string>();
  session.addCommand("file", [lastFile](Session& s, const Args& a) {
    if (a.size() != 4 || a[2].kind != Token::Kind::Word || a[2].text != "bytes") {
      throw ScriptError("usage: file \"NAME\" bytes N");
    }
    const std::string name = s.text(a[1]);
    const long long n = s.integer(a[3]);
    // Refusing '/' and the two dot names keeps the file directly inside the folder. N may be 0,
    // which makes an empty file.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." || n < 0) {
      throw ScriptError("usage: file \"NAME\" bytes N (a plain file name, N >= 0)");
    }
    const auto folder = service<FileAccess>(s, "file access").persistentDataPath();
    std::filesystem::create_directories(folder);
    const auto path = folder / name;
    // Truncation means that a second command with the same name replaces the earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The fixed start value makes the bytes repeatable: the same N gives the same file, and a
    // shorter file is a prefix of a longer one. It must not be zero, since the shifts and xors
    // below would then yield zeros forever.
    std::uint32_t seed = 2463534242u;
    for (long long i = 0; i < n; ++i) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      out.put(static_cast<char>(seed & 0xff));
    }
    // A stream error stays set, so this one check covers a failed open as well as a failed put in
    // the loop. The remembered path changes only after it passes.
    if (!out) throw ScriptError("file: cannot write " + path.string());
    *lastFile = path.string();
  });
  // Shares the string with the command above, so it reads as empty text until a file has been
  // written. The empty second member leaves the state without a setter.
  session.paths().addState("app.lastFile", {[lastFile] { return Value(*lastFile); }, {}});
  // ---- system facts (the runner only takes them before start) ----
  session.addSystemSetting("language", [](Session& s, const Args& a) {
    Session::need(a, 3, "system language NAME");
    service<SystemInfo>(s, "system information").language = nameArg(s, a[2]);
  });
  session.addSystemSetting("platform", [](Session& s, const Args& a) {
    Session::need(a, 3, "system platform NAME");
    service<SystemInfo>(s, "system information").platform = nameArg(s, a[2]);
  });
  session.addSystemSetting("model", [](Session& s, const Args& a) {
    Session::need(a, 3, "system model \"NAME\"");
    service<SystemInfo>(s, "system information").deviceModel = nameArg(s, a[2]);
  });
  session.addSystemSetting("datapath", [](Session& s, const Args& a) {
    Session::need(a, 3, "system datapath \"PATH\"");
    // Asks for the desktop type because the data path is set through it; the folder states further
    // down need only FileAccess.
    service<DesktopFileAccess>(s, "file access").setDataPath(nameArg(s, a[2]));
  });

  // ---- preferences, before or after start ----
  session.addCommand("pref", [](Session& s, const Args& a) {
    const char* usage = "pref int KEY N | pref float KEY X | pref string KEY \"S\"";
    Session::need(a, 4, usage);
    // A type that is not a bare word becomes empty text, matches no branch and ends in the usage
    // error.
    const std::string type = a[1].kind == Token::Kind::Word ? a[1].text : std::string();
    const std::string key = nameArg(s, a[2]);
    if (key.empty()) throw ScriptError("a preference key was expected");
    if (type == "int") {
      // The integer is passed on at full width, so that writePref can refuse one that is too large
      // and quote it unshortened.
      writePref(s, key, Value(static_cast<std::int64_t>(s.integer(a[3]))));
    } else if (type == "float") {
      writePref(s, key, Value(s.number(a[3])));
    } else if (type == "string") {
      writePref(s, key, Value(s.text(a[3])));
    } else {
      throw ScriptError(std::string("usage: ") + usage);
    }
  });

  // ---- deployment settings, before start ----
  session.addCommand("setting", [](Session& s, const Args& a) {
    Session::need(a, 3, "setting KEY \"VALUE\"");
    if (s.started()) throw ScriptError("settings come before start");
    const std::string key = nameArg(s, a[1]);
    const std::string value = s.text(a[2]);
    // Handled before the check for known settings, so the password does not pass through Settings.
    if (key == "ftpPassword") {
      // A secret, so it lives where the app reads it: the credential store.
      if (!service<CredentialStore>(s, "the credential store").set("ftpPassword", value)) {
        throw ScriptError("the FTP password could not be stored");
      }
      return;
    }
    if (!Settings::known(key)) throw ScriptError("unknown setting " + key);
    try {
      service<Settings>(s, "deployment settings").set(key, value);
    } catch (const ValueError& e) {
      throw ScriptError(e.what());
    }
  });

  // ---- pref.KEY: the stored value with its type; null when absent ----
  PathEvaluator& paths = session.paths();
  // An absent key still counts as found and yields null, so a script can compare it with null
  // instead of failing on a missing path. The session is captured by reference and must outlive
  // these readers.
  paths.prefReader = [&session](const std::string& key) {
    auto stored = service<SqlitePreferenceStore>(session, "preferences").stored(key);
    return Resolved::ok(stored ? asValue(*stored) : Value());
  };
  paths.prefWriter = [&session](const std::string& key, const Value& v) { writePref(session, key, v); };

  // ---- the app's folders ----
  paths.addState("app.dataPath",
                 {[&session] { return Value(service<FileAccess>(session, "file access").dataPath()); }, {}});
  paths.addState(
      "app.persistentDataPath",
      {[&session] { return Value(pathText(service<FileAccess>(session, "file access").persistentDataPath())); }, {}});
  paths.addState(
      "app.streamingAssetsPath",
      {[&session] { return Value(pathText(service<FileAccess>(session, "file access").streamingAssetsPath())); }, {}});
}

}  // namespace dolvik::script
