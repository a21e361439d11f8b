#pragma once
// The AR options of the camera view: the device camera's torch and focus (CameraSettings, on
// the AR camera), extended tracking of the marker targets and the dataset helpers
// (TrackableSettings), the toggles of the options menu (MenuOptionsAR) and the plain torch
// switch (CameraDeviceMenu). A device that refuses a request leaves the flag false and the
// outcome is logged.

#include <string>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"
#include "platform/services/tracking.hpp"
#include "platform/tasks/task.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

class CameraSettings : public Component {
 public:
  // How long a triggered autofocus runs before the focus mode is put back.
  static constexpr double kTriggeredFocusSeconds = 1.5;

  bool mArEngineStarted = false;
  bool mAutofocusEnabled = false;
  bool mFlashTorchEnabled = false;
  Ref<Button> button;  // the torch button
  ColorBlock colorBlock;
  Color colorInit = Color::white();
  Color colorSelect = Color::white();

  void awake() override;
  void start() override;
  void onDestroy() override;

  void Flash();
  void SwitchFlashTorch(bool ON);
  void SwitchAutofocus(bool ON);
  void TriggerAutofocusEvent();
  [[nodiscard]] bool IsFlashTorchEnabled() const { return mFlashTorchEnabled; }
  [[nodiscard]] bool IsAutofocusEnabled() const { return mAutofocusEnabled; }
  Task RestoreOriginalFocusMode();

  static void reflect(TypeBuilder<CameraSettings>& t);

 private:
  void OnPaused(bool paused);
  void applyFocusFlag();
  TrackingSdk::CallbackId started_ = 0;
  TrackingSdk::CallbackId paused_ = 0;
};

class TrackableSettings : public Component {
 public:
  bool mExtTrackingEnabled = false;
  Ref<Button> button;  // the extended-tracking button
  ColorBlock colorBlock;
  Color colorInit = Color::white();
  Color colorSelect = Color::white();

  void start() override;

  void ExtendenTracking();
  void SwitchExtendedTracking(bool enableExtendedTracking);
  [[nodiscard]] bool IsExtendedTrackingEnabled() const { return mExtTrackingEnabled; }
  [[nodiscard]] std::string GetActiveDatasetName() const;
  void ActivateDataSet(const std::string& datasetName);

  static void reflect(TypeBuilder<TrackableSettings>& t);
};

// The dataset name shown for a description's file: its folders and its ".xml" dropped.
[[nodiscard]] std::string datasetNameOfFile(const std::string& fileName);

class MenuOptionsAR : public Component {
 public:
  Ref<CameraSettings> mCamSettings;
  Ref<TrackableSettings> mTrackableSettings;
  Ref<Toggle> togleExt;
  Ref<Toggle> togleFocus;
  Ref<Toggle> togleFlash;

  void start() override;

  void ToggleAutofocus();
  void ToggleExtendedTracking();
  void ToggleTorch();
  void SelectCamera(bool /*front*/) {}

  static void reflect(TypeBuilder<MenuOptionsAR>& t);
};

class CameraDeviceMenu : public Component {
 public:
  bool mFlashEnabled = false;
  bool torchIsOn = false;

  void start() override { torchIsOn = false; }
  void onApplicationPause(bool paused) override;

  void Torch();

  static void reflect(TypeBuilder<CameraDeviceMenu>& t);
};

}  // namespace dolvik::app
