// The tracking SDK in scenario scripts:
//   system torch on|off, system autofocus on|off, system marker-tracker on|off   (before start)
//   ar TARGETNAME status N    the SDK reports status N (0 no pose, 1 limited, 2 detected,
//                             3 tracked, 4 extended-tracked) for that target at the next pump;
//                             the name must be that of a MarkerTarget in the loaded scenes
//   ar TARGETNAME pose X Y Z [RX RY RZ]
//                             the SDK reports that pose (metres, Euler degrees) of the target
//                             in the AR camera's frame at the next pump
// and the states ar.videoRendering, ar.trackerRunning, ar.extendedTracking (names joined by
// ","), ar.engineStarted, ar.activeDataset (file name of the first active dataset, or ""),
// device.torch, device.focusMode, device.cameraActive.

#include "platform/headless/headless_tracking.hpp"
#include "platform/services/services.hpp"
#include "platform/services/tracking_components.hpp"
#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

namespace {

HeadlessTrackingSdk& headless(Session& s) {
  auto* sdk = s.engine().services().find<HeadlessTrackingSdk>();
  if (!sdk) throw ScriptError("not available: the headless tracking SDK is not installed");
  return *sdk;
}

bool onOff(const Args& a, const char* usage) {
  Session::need(a, 3, usage);
  if (a[2].kind == Token::Kind::Word && a[2].text == "on") return true;
  if (a[2].kind == Token::Kind::Word && a[2].text == "off") return false;
  throw ScriptError(std::string("usage: ") + usage);
}

std::string nameArg(Session& s, const Token& t) {
  if (t.kind == Token::Kind::Word && !t.text.empty() && t.text[0] != '$') return t.text;
  return s.text(t);
}

}  // namespace

void installTrackingCommands(Session& session) {
  session.addSystemSetting("torch", [](Session& s, const Args& a) {
    headless(s).headlessCamera().setTorchSupported(onOff(a, "system torch on|off"));
  });
  session.addSystemSetting("autofocus", [](Session& s, const Args& a) {
    headless(s).headlessCamera().setAutofocusSupported(onOff(a, "system autofocus on|off"));
  });
  session.addSystemSetting("marker-tracker", [](Session& s, const Args& a) {
    headless(s).setMarkerTrackerPresent(onOff(a, "system marker-tracker on|off"));
  });

  session.addCommand("ar", [](Session& s, const Args& a) {
    constexpr const char* usage = "ar TARGETNAME status N | ar TARGETNAME pose X Y Z [RX RY RZ]";
    if (a.size() < 4) throw ScriptError(std::string("usage: ") + usage);
    const bool pose = a[2].kind == Token::Kind::Word && a[2].text == "pose";
    if (!pose && (a[2].kind != Token::Kind::Word || a[2].text != "status"))
      throw ScriptError(std::string("usage: ") + usage);
    const std::string target = nameArg(s, a[1]);
    bool known = false;
    for (MarkerTarget* t : s.engine().findObjectsOfType<MarkerTarget>(true)) known |= t->targetName == target;
    if (!known) throw ScriptError("no MarkerTarget in the loaded scenes is named \"" + target + "\"");
    if (pose) {
      if (a.size() != 6 && a.size() != 9) throw ScriptError(std::string("usage: ") + usage);
      auto num = [&](std::size_t i) { return static_cast<float>(s.number(a[i])); };
      TargetPose p;
      p.position = Vec3(num(3), num(4), num(5));
      if (a.size() == 9) p.rotation = math::euler(Vec3(num(6), num(7), num(8)));
      headless(s).reportPose(target, p);
      return;
    }
    Session::need(a, 4, usage);
    const long long n = s.integer(a[3]);
    if (n < 0 || n > 4) throw ScriptError("a target status is 0 to 4, not " + std::to_string(n));
    headless(s).reportStatus(target, static_cast<TargetStatus>(n));
  });

  PathEvaluator& pe = session.paths();
  Engine& e = session.engine();
  auto sdk = [&e]() -> TrackingSdk& {
    auto* p = e.services().find<TrackingSdk>();
    if (!p) throw ScriptError("not available: the tracking SDK");
    return *p;
  };
  pe.addState("ar.videoRendering", {[sdk] { return Value(sdk().videoRendering()); }, {}});
  pe.addState("ar.trackerRunning", {[sdk] { return Value(sdk().markerTrackerRunning()); }, {}});
  pe.addState("ar.extendedTracking", {[sdk] {
                                        std::string joined;
                                        for (const auto& n : sdk().extendedTrackingTargets()) {
                                          joined += (joined.empty() ? "" : ",") + n;
                                        }
                                        return Value(joined);
                                      },
                                      {}});
  pe.addState("ar.engineStarted", {[sdk] { return Value(sdk().engineStarted()); }, {}});
  pe.addState("ar.activeDataset", {[sdk] {
                                     MarkerTracker* t = sdk().markerTracker();
                                     return Value(t ? t->firstActiveDatasetFileName() : std::string());
                                   },
                                   {}});
  pe.addState("device.torch", {[sdk] { return Value(sdk().camera().torch()); }, {}});
  pe.addState("device.focusMode", {[sdk] {
                                     const auto i = static_cast<std::size_t>(sdk().camera().focusMode());
                                     return Value(std::string(EnumNames<FocusMode>::names[i]));
                                   },
                                   {}});
  pe.addState("device.cameraActive", {[sdk] { return Value(sdk().camera().active()); }, {}});
}

}  // namespace dolvik::script
