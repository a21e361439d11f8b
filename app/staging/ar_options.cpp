/*
 * Connects the AR screens to the tracking SDK: a button or menu toggle calls a settings component,
 * which passes the request to the device camera or the marker targets and remembers the state in a
 * flag. CameraSettings also listens to the SDK, asking for continuous focus once the engine has
 * started and sending the focus mode again after a pause. MenuOptionsAR only forwards toggle
 * values to the two settings components. CameraDeviceMenu drives the camera directly and keeps a
 * torch flag of its own, which CameraSettings does not see.
 */
#include "app/staging/ar_options.hpp"

#include <set>

#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/services/services.hpp"
#include "platform/services/tracking_components.hpp"

namespace dolvik::app {

namespace {

// The result can be null, so callers test it before use.
TrackingSdk* sdkOf(const Component& c) { return requiredService<TrackingSdk>(c.engine()); }

// Sets the normal and highlighted colours together, so the tint does not change while the button
// is highlighted. An unset button is ignored.
void tint(const Ref<Button>& button, Color color) {
  if (Button* b = button.get()) {
    b->colors.normalColor = color;
    b->colors.highlightedColor = color;
  }
}

}  // namespace

// ---------------------------------------------------------------- CameraSettings

void CameraSettings::awake() {
  TrackingSdk* sdk = sdkOf(*this);
  if (!sdk) return;
  // Both callbacks capture this, so their ids are kept for onDestroy to remove them before the
  // component goes away.
  started_ = sdk->onEngineStarted(*this, [this] {
    mArEngineStarted = true;
    SwitchAutofocus(true);
  });
  paused_ = sdk->onPaused(*this, [this](bool paused) { OnPaused(paused); });
}

// The button's own colour becomes the tint for the unlit state, replacing any earlier colorInit.
// Without a button the earlier value stays.
void CameraSettings::start() {
  if (const Button* b = button.get()) {
    colorBlock = b->colors;
    colorInit = b->colors.normalColor;
  }
}

void CameraSettings::onDestroy() {
  if (TrackingSdk* sdk = sdkOf(*this)) {
    // An id of 0 means nothing was registered, as when awake found no SDK.
    if (started_) sdk->removeCallback(started_);
    if (paused_) sdk->removeCallback(paused_);
  }
  started_ = paused_ = 0;
}

// Clearing the flag makes the next Flash after a pause ask for the torch on rather than off. On
// return, the focus mode is sent again only if the engine has already started.
void CameraSettings::OnPaused(bool paused) {
  // The device puts the torch out while the app is away.
  if (paused || !mArEngineStarted) {
    mFlashTorchEnabled = false;
    return;
  }
  applyFocusFlag();
}

// Sends the mode that mAutofocusEnabled stands for, without changing the flag or logging. That
// lets it undo a temporary mode, where SwitchAutofocus would make a new choice.
void CameraSettings::applyFocusFlag() {
  if (TrackingSdk* sdk = sdkOf(*this)) {
    sdk->camera().setFocusMode(mAutofocusEnabled ? FocusMode::Continuous : FocusMode::Normal);
  }
}

void CameraSettings::Flash() {
  if (!mFlashTorchEnabled) {
    tint(button, colorSelect);
    SwitchFlashTorch(true);
  } else {
    tint(button, colorInit);
    SwitchFlashTorch(false);
  }
}

void CameraSettings::SwitchFlashTorch(bool ON) {
  TrackingSdk* sdk = sdkOf(*this);
  // Without an SDK the device call is skipped and the request counts as refused.
  const bool accepted = sdk && sdk->camera().setTorch(ON);
  const char* state = ON ? "ON" : "OFF";
  engine().log().write(accepted ? std::string("Successfully turned flash ") + state
                                : std::string("Failed to set the flash torch ") + state);
  // True only when switching on was accepted; a refused request and any switch off both end in
  // false.
  mFlashTorchEnabled = accepted ? ON : false;
}

// The flag ends up true only if the device accepts continuous focus. On a refusal, normal mode is
// requested instead, so later calls to applyFocusFlag ask for normal as well.
void CameraSettings::SwitchAutofocus(bool ON) {
  TrackingSdk* sdk = sdkOf(*this);
  if (!sdk) {
    mAutofocusEnabled = false;
    return;
  }
  DeviceCamera& camera = sdk->camera();
  if (ON) {
    if (camera.setFocusMode(FocusMode::Continuous)) {
      engine().log().write("Successfully enabled continuous autofocus.");
      mAutofocusEnabled = true;
    } else {
      engine().log().write("Failed to enable continuous autofocus, switching to normal focus mode");
      camera.setFocusMode(FocusMode::Normal);
      mAutofocusEnabled = false;
    }
  } else {
    engine().log().write("Disabling continuous autofocus (enabling normal focus mode).");
    camera.setFocusMode(FocusMode::Normal);
    mAutofocusEnabled = false;
  }
}

// The single focus run is requested only in the AR view, but the restore task starts in every
// view; elsewhere it just sends the current mode again.
void CameraSettings::TriggerAutofocusEvent() {
  const SceneManagerCatalogueAR* hub = singletonOf<SceneManagerCatalogueAR>(engine());
  if (hub && hub->camviewInfo == ViewMode::camAR) {
    if (TrackingSdk* sdk = sdkOf(*this)) sdk->camera().setFocusMode(FocusMode::Triggered);
  }
  startTask("RestoreOriginalFocusMode", RestoreOriginalFocusMode());
}

Task CameraSettings::RestoreOriginalFocusMode() {
  // The flag is read after the wait, so a SwitchAutofocus call made during these 1.5 seconds
  // decides which mode is restored.
  co_await wait(kTriggeredFocusSeconds);
  applyFocusFlag();
}

void CameraSettings::reflect(TypeBuilder<CameraSettings>& t) {
  using C = CameraSettings;
  t.field("mArEngineStarted", &C::mArEngineStarted)
      .field("mAutofocusEnabled", &C::mAutofocusEnabled)
      .field("mFlashTorchEnabled", &C::mFlashTorchEnabled)
      .field("button", &C::button)
      .field("colorBlock", &C::colorBlock)
      .field("colorInit", &C::colorInit)
      .field("colorSelect", &C::colorSelect)
      .op("Flash", &C::Flash)
      .op("SwitchFlashTorch", &C::SwitchFlashTorch)
      .op("SwitchAutofocus", &C::SwitchAutofocus)
      .op("TriggerAutofocusEvent", &C::TriggerAutofocusEvent)
      .op("IsFlashTorchEnabled", &C::IsFlashTorchEnabled)
      .op("IsAutofocusEnabled", &C::IsAutofocusEnabled)
      .op("RestoreOriginalFocusMode", &C::RestoreOriginalFocusMode);
}

// ---------------------------------------------------------------- TrackableSettings

void TrackableSettings::start() {
  if (const Button* b = button.get()) {
    colorBlock = b->colors;
    colorInit = b->colors.normalColor;
  }
}

void TrackableSettings::ExtendenTracking() {
  const bool on = !mExtTrackingEnabled;
  tint(button, on ? colorSelect : colorInit);
  SwitchExtendedTracking(on);
}

void TrackableSettings::SwitchExtendedTracking(bool enableExtendedTracking) {
  std::set<std::string> done;
  for (MarkerTarget* target : engine().findObjectsOfType<MarkerTarget>(true)) {
    // Several targets can share a name. insert reports false for a name already seen, so with
    // targets A, B, A the third is skipped and each name is handled once.
    if (!done.insert(target->targetName).second) continue;
    if (enableExtendedTracking) {
      if (target->startExtendedTracking()) {
        engine().log().write("Successfully started Extended Tracking on Target: " + target->targetName);
      }
    } else {
      target->stopExtendedTracking();
    }
  }
  mExtTrackingEnabled = enableExtendedTracking;
}

// For example, "sets/Shop.xml" gives "Shop", while "Shop.dat" keeps its ending. The match is
// case-sensitive, so "Shop.XML" is also left whole.
std::string datasetNameOfFile(const std::string& fileName) {
  // With no separator, find_last_of returns npos, and adding 1 wraps it to 0, so the whole name is
  // kept. An empty name stays empty.
  std::string name = fileName.substr(fileName.find_last_of("/\\") + 1);
  constexpr std::string_view kExtension = ".xml";
  if (name.size() >= kExtension.size() && name.ends_with(kExtension)) name.resize(name.size() - kExtension.size());
  return name;
}

// Empty when there is no SDK or no marker tracker.
std::string TrackableSettings::GetActiveDatasetName() const {
  TrackingSdk* sdk = sdkOf(*this);
  MarkerTracker* tracker = sdk ? sdk->markerTracker() : nullptr;
  if (!tracker) return {};
  return datasetNameOfFile(tracker->firstActiveDatasetFileName());
}

// Replaces the active datasets instead of adding to them: the current ones are switched off first,
// and the new ones are activated while the tracker is stopped. Without a tracker nothing changes.
void TrackableSettings::ActivateDataSet(const std::string& datasetName) {
  TrackingSdk* sdk = sdkOf(*this);
  MarkerTracker* tracker = sdk ? sdk->markerTracker() : nullptr;
  if (!tracker) return;
  for (Dataset* d : tracker->activeDatasets()) tracker->deactivateDataset(*d);
  tracker->stop();
  tracker->activateDatasetsContaining(datasetName);
  tracker->start();
}

void TrackableSettings::reflect(TypeBuilder<TrackableSettings>& t) {
  using T = TrackableSettings;
  t.field("mExtTrackingEnabled", &T::mExtTrackingEnabled)
      .field("button", &T::button)
      .field("colorBlock", &T::colorBlock)
      .field("colorInit", &T::colorInit)
      .field("colorSelect", &T::colorSelect)
      .op("ExtendenTracking", &T::ExtendenTracking)
      .op("SwitchExtendedTracking", &T::SwitchExtendedTracking)
      .op("IsExtendedTrackingEnabled", &T::IsExtendedTrackingEnabled)
      .op("GetActiveDatasetName", &T::GetActiveDatasetName)
      .op("ActivateDataSet", &T::ActivateDataSet);
}

// ---------------------------------------------------------------- MenuOptionsAR

void MenuOptionsAR::start() {
  // A reference that is already set is kept; the search only fills an empty one.
  if (!mTrackableSettings) mTrackableSettings = engine().findObjectOfType<TrackableSettings>(true);
}

void MenuOptionsAR::ToggleAutofocus() {
  CameraSettings* settings = mCamSettings.get();
  const Toggle* toggle = togleFocus.get();
  if (settings && toggle) settings->SwitchAutofocus(toggle->isOn());
}

// Finds its toggle by label text, not through togleExt: the first toggle with a child text
// containing "Extended" is used and the rest are ignored. Changing that label's wording therefore
// breaks the link.
void MenuOptionsAR::ToggleExtendedTracking() {
  for (Toggle* toggle : object().getComponentsInChildren<Toggle>(true)) {
    bool labelled = false;
    for (const Text* label : toggle->object().getComponentsInChildren<Text>(true)) {
      labelled |= label->text.find("Extended") != std::string::npos;
    }
    if (!labelled) continue;
    // A toggle may be flipped before the menu first showed and ran its start.
    if (!mTrackableSettings) start();
    if (TrackableSettings* settings = mTrackableSettings.get()) settings->SwitchExtendedTracking(toggle->isOn());
    return;
  }
}

// Needs both the settings and the toggle. If the toggle is turned on and the device refuses,
// mFlashTorchEnabled is false and the toggle goes back to off.
void MenuOptionsAR::ToggleTorch() {
  engine().log().write("ToggleTorch");
  CameraSettings* settings = mCamSettings.get();
  Toggle* toggle = togleFlash.get();
  if (!settings || !toggle) return;
  settings->SwitchFlashTorch(toggle->isOn());
  // The toggle shows what the device did, not what was asked.
  toggle->setIsOnWithoutNotify(settings->mFlashTorchEnabled);
}

void MenuOptionsAR::reflect(TypeBuilder<MenuOptionsAR>& t) {
  using M = MenuOptionsAR;
  t.field("mCamSettings", &M::mCamSettings)
      .field("mTrackableSettings", &M::mTrackableSettings)
      .field("togleExt", &M::togleExt)
      .field("togleFocus", &M::togleFocus)
      .field("togleFlash", &M::togleFlash)
      .op("ToggleAutofocus", &M::ToggleAutofocus)
      .op("ToggleExtendedTracking", &M::ToggleExtendedTracking)
      .op("ToggleTorch", &M::ToggleTorch)
      .op("SelectCamera", &M::SelectCamera);
}

// ---------------------------------------------------------------- CameraDeviceMenu

void CameraDeviceMenu::Torch() {
  if (TrackingSdk* sdk = sdkOf(*this)) sdk->camera().setTorch(!mFlashEnabled);
  mFlashEnabled = !mFlashEnabled;
}

// Going into the pause leaves the flag alone, so on return it still tells whether the torch was
// lit. If so, the torch is requested again and the flag takes the outcome, becoming false on a
// refusal.
void CameraDeviceMenu::onApplicationPause(bool paused) {
  if (paused || !mFlashEnabled) return;
  TrackingSdk* sdk = sdkOf(*this);
  mFlashEnabled = sdk && sdk->camera().setTorch(true);
}

void CameraDeviceMenu::reflect(TypeBuilder<CameraDeviceMenu>& t) {
  using C = CameraDeviceMenu;
  t.field("mFlashEnabled", &C::mFlashEnabled).field("torchIsOn", &C::torchIsOn).op("Torch", &C::Torch);
}

}  // namespace dolvik::app
