// Speech in scenario scripts:
//   system speech on|off         a recognition service is present (before start)
//   speech event N               the plug-in calls OnSpeechEvent("N") on the bound object
//   speech results "TEXT"        OnSpeechResults("TEXT"): alternatives joined by "/::/"
//   speech error N               OnSpeechError("N")
//   speech transcript "JSON"     the cloud service's reply to a recording sent for
//                                transcription, paired in order with the recordings, before or
//                                after they are sent; not checked, so that a script can send a
//                                malformed reply on purpose
//   speech microphone lost       the microphone goes away during a cloud recording (an error
//                                in the script when nothing is being recorded)
// The plug-in's callbacks come at the next pump; one to a recognizer that has not been created
// or was released is an error in the script.

#include <limits>

#include "platform/headless/headless_speech.hpp"
#include "platform/services/services.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

namespace {

template <class T>
T& service(Session& s, const char* what) {
  auto* p = s.engine().services().find<T>();
  if (!p) throw ScriptError(std::string("not available: ") + what);
  return *p;
}

}  // namespace

void installSpeechCommands(Session& session) {
  session.addSystemSetting("speech", [](Session& s, const Args& a) {
    const char* usage = "system speech on|off";
    Session::need(a, 3, usage);
    const bool on = a[2].kind == Token::Kind::Word && a[2].text == "on";
    if (!on && !(a[2].kind == Token::Kind::Word && a[2].text == "off"))
      throw ScriptError(std::string("usage: ") + usage);
    service<HeadlessSpeechRecognizer>(s, "the headless speech plug-in").setAvailable(on);
  });

  session.addCommand("speech", [](Session& s, const Args& a) {
    const char* usage =
        "speech event N | speech results \"TEXT\" | speech error N | speech transcript \"JSON\" | speech microphone "
        "lost";
    Session::need(a, 3, usage);
    const std::string what = a[1].kind == Token::Kind::Word ? a[1].text : std::string();
    if (what == "microphone") {
      if (a[2].kind != Token::Kind::Word || a[2].text != "lost") throw ScriptError(std::string("usage: ") + usage);
      if (!service<HeadlessCloudSpeechToText>(s, "the headless speech-to-text client").loseMicrophone()) {
        throw ScriptError("no cloud recording is under way");
      }
      return;
    }
    if (what == "transcript") {
      service<HeadlessCloudSpeechToText>(s, "the headless speech-to-text client").queueReply(s.text(a[2]));
      return;
    }
    auto& plugin = service<HeadlessSpeechRecognizer>(s, "the headless speech plug-in");
    bool posted = false;
    if (what == "event" || what == "error") {
      const long long n = s.integer(a[2]);
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        throw ScriptError("code out of range: " + std::to_string(n));
      }
      posted = what == "event" ? plugin.postEvent(static_cast<int>(n)) : plugin.postError(static_cast<int>(n));
    } else if (what == "results") {
      posted = plugin.postResults(s.text(a[2]));
    } else {
      throw ScriptError(std::string("usage: ") + usage);
    }
    if (!posted) throw ScriptError("no speech recognizer is bound to an object (none was created, or it was released)");
  });
}

}  // namespace dolvik::script
