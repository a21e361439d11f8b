/*
 * Turns tracker status reports into a model standing on a printed marker. A report enters through
 * onTargetStatusChanged, must pass the marker-view test in OnTrackableStateChanged, and ends in
 * OnTrackingFound or OnTrackingLost, which set the class-wide tracking flag and lead on to
 * ShowModel or HideModel. Handlers whose `socle` is the same object take it from one another by
 * re-parenting it, and the placement recorded in start is what bringSocleHome restores. ShowModel
 * and HideModel can also be called by name from outside, so both look at the view mode for
 * themselves.
 */
#include "app/staging/image_target_trackable_event_handler_dolvik.hpp"

#include <string>

#include "app/staging/scene_manager_catalogue_ar.hpp"
#include "platform/engine/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/reflection/named_calls.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::app {

namespace {

// An exact, case-sensitive match. A target with a name outside this list and other than the
// roll-up leaves both wall parts as they were.
bool isFloorOrA3Marker(const std::string& name) {
  return name == "MarkerA3" || name == "marker04b" || name == "markerSOL" || name == "markerSOLV2";
}

constexpr const char* kRollUpMarker = "MarkerBigRollUpv2";

const SceneManagerCatalogueAR* hub(Engine& engine) { return singletonOf<SceneManagerCatalogueAR>(engine); }

// Also false when no controller is live, so the negated test in ShowModel sends the base home in
// that case too.
bool inMode(Engine& engine, ViewMode mode) {
  const SceneManagerCatalogueAR* h = hub(engine);
  return h && h->camviewInfo == mode;
}

// A template because the wall plane is a Renderer and the wall colour a Canvas; an unset reference
// is skipped.
template <class C>
void enable(const Ref<C>& comp, bool enabled) {
  if (C* c = comp.get()) c->setEnabled(enabled);
}

}  // namespace

bool ImageTargetTrackableEventHandlerDolvik::isBeingTracked(Engine& engine) {
  return engine.statics().get<Statics>().isBeingTracked;
}

void ImageTargetTrackableEventHandlerDolvik::start() {
  if (!mTrackableBehaviour) mTrackableBehaviour = getComponent<MarkerTarget>();
  // Reports reach this handler only through this registration. ShowModel and HideModel work
  // without a target.
  if (MarkerTarget* target = mTrackableBehaviour.get()) target->registerHandler(*this);
  if (SceneObject* base = socle.get()) {
    socleRotBase = base->localEulerAngles();
    // The home is recorded once. A later start may find the base already under a marker, and
    // recording again would make that marker its home.
    if (!socleHomeKnown_) {
      socleHome_ = base->parent();
      socleHomePosition_ = base->localPosition();
      socleHomeScale_ = base->localScale();
      socleHomeKnown_ = true;
    }
  }
}

std::string ImageTargetTrackableEventHandlerDolvik::targetName() const {
  const MarkerTarget* target = mTrackableBehaviour.get();
  return target ? target->targetName : std::string();
}

std::string ImageTargetTrackableEventHandlerDolvik::targetObjectName() const {
  const MarkerTarget* target = mTrackableBehaviour.get();
  return target ? target->object().name() : object().name();
}

void ImageTargetTrackableEventHandlerDolvik::onTargetStatusChanged(TargetStatus previous, TargetStatus current) {
  OnTrackableStateChanged(static_cast<int>(previous), static_cast<int>(current));
}

void ImageTargetTrackableEventHandlerDolvik::OnTrackableStateChanged(int /*previousStatus*/, int newStatus) {
  const SceneManagerCatalogueAR* h = hub(engine());
  // A report ignored here also leaves isBeingTracked at its last value.
  if (!h || !(h->camviewInfo == ViewMode::camAR)) return;
  // An inclusive range, so it relies on the order of the TargetStatus values. Each report inside
  // it runs OnTrackingFound again, and a step from Detected to Tracked puts the base back at the
  // marker's centre.
  if (newStatus >= static_cast<int>(TargetStatus::Detected) &&
      newStatus <= static_cast<int>(TargetStatus::ExtendedTracked)) {
    engine().log().write("mTrackableBehaviour" + targetObjectName());
    engine().log().write("vueActuelle" + h->camviewInfo.name());
    OnTrackingFound();
  } else {
    OnTrackingLost();
  }
}

void ImageTargetTrackableEventHandlerDolvik::OnTrackingFound() {
  engine().statics().get<Statics>().isBeingTracked = true;
  ShowModel();
  // Without a group on the marker the base stays where it is rather than go to the scene root.
  SceneObject* group = groupLoadObject.get();
  if (SceneObject* base = socle.get(); base && group) {
    // The new parent comes first because the scale, position and rotation set next are local to
    // it. Together they replace the whole local placement, so nothing of the previous one remains.
    base->setParent(group, false);
    base->setLocalScale(Vec3(kSocleScale));
    base->setLocalPosition(Vec3(0));
    base->setLocalEulerAngles(socleRotBase);
  }
  const std::string name = targetName();
  // This must follow ShowModel, which turns on every renderer below the world object and would
  // undo the hiding of a wall plane placed there.
  if (isFloorOrA3Marker(name)) {
    enable(planeMur, false);
  } else if (name == kRollUpMarker) {
    enable(colorMur, true);
    enable(planeMur, true);
  }
  engine().log().write("Trackable " + targetName() + " found");
}

void ImageTargetTrackableEventHandlerDolvik::OnTrackingLost() {
  // The wall colour and the flag are cleared before HideModel, which may hand the model to another
  // marker still in sight. That handler's OnTrackingFound sets the flag, and for the roll-up the
  // wall colour, again; clearing them afterwards would wipe out its work.
  enable(colorMur, false);
  engine().statics().get<Statics>().isBeingTracked = false;
  const SceneManagerCatalogueAR* h = hub(engine());
  if (h && h->camviewInfo == ViewMode::camAR && !h->imagefiger) HideModel();
  engine().log().write("Trackable " + targetName() + " lost");
}

// Outside the marker view the base belongs on the floor again: left under a marker, the model
// would stand wherever the print was last seen, at the marker's scale.
void ImageTargetTrackableEventHandlerDolvik::bringSocleHome() {
  SceneObject* base = socle.get();
  // A base already under its home parent is left alone, so a position it was moved to there
  // survives repeated calls.
  if (!base || !socleHomeKnown_ || base->parent() == socleHome_.get()) return;
  base->setParent(socleHome_.get(), false);
  base->setLocalPosition(socleHomePosition_);
  base->setLocalEulerAngles(socleRotBase);
  base->setLocalScale(socleHomeScale_);
}

void ImageTargetTrackableEventHandlerDolvik::ShowModel() {
  show3D = true;
  setActiveIfPresent(panelUIButton, true);
  setActiveIfPresent(boutonRetourSeul, false);
  // Called by name because the field is a plain Component, whose concrete type is not known here.
  callNamed(hotspotCam.get(), "HideCanvas", Value(true));
  if (SceneObject* world = imageTargetworld.get()) {
    for (Renderer* r : world->getComponentsInChildren<Renderer>(true)) r->setEnabled(true);
    for (Collider* c : world->getComponentsInChildren<Collider>(true)) c->setEnabled(true);
  }
  setActiveIfPresent(panelARInfo, false);
  if (inMode(engine(), ViewMode::camGyro)) enable(colorMur, false);
  if (!inMode(engine(), ViewMode::camAR)) bringSocleHome();
}

// Uses the same status range as OnTrackableStateChanged, but asks the target directly instead of
// waiting for a report.
bool ImageTargetTrackableEventHandlerDolvik::seenNow() const {
  const MarkerTarget* target = mTrackableBehaviour.get();
  if (!target || !target->isActiveAndEnabled()) return false;
  const TargetStatus status = target->status();
  return status >= TargetStatus::Detected && status <= TargetStatus::ExtendedTracked;
}

void ImageTargetTrackableEventHandlerDolvik::HideModel() {
  // A marker still in sight reports no new status, so hiding the model for it would leave it
  // hidden until the print left the view and came back: it stands on that marker at once.
  const SceneManagerCatalogueAR* h = hub(engine());
  if (h && h->camviewInfo == ViewMode::camAR && !h->imagefiger) {
    for (ImageTargetTrackableEventHandlerDolvik* other :
         engine().findObjectsOfType<ImageTargetTrackableEventHandlerDolvik>()) {
      // The first handler with a marker in sight takes the base and ends the search.
      // OnTrackingFound never calls HideModel, so this cannot loop.
      if (other->isActiveAndEnabled() && other->seenNow()) {
        other->OnTrackingFound();
        return;
      }
    }
  }
  show3D = false;
  setActiveIfPresent(panelUIButton, false);
  setActiveIfPresent(boutonRetourSeul, true);
  if (SceneObject* world = imageTargetworld.get()) {
    for (Renderer* r : world->getComponentsInChildren<Renderer>(true)) r->setEnabled(false);
  }
  setActiveIfPresent(panelARInfo, true);
  callNamed(hotspotCam.get(), "HideCanvas", Value(false));
}

void ImageTargetTrackableEventHandlerDolvik::reflect(TypeBuilder<ImageTargetTrackableEventHandlerDolvik>& t) {
  using H = ImageTargetTrackableEventHandlerDolvik;
  t.staticField("isBeingTracked", &Statics::isBeingTracked)
      .field("mTrackableBehaviour", &H::mTrackableBehaviour)
      .field("show3D", &H::show3D)
      .field("socle", &H::socle)
      .field("socleRotBase", &H::socleRotBase)
      .field("groupLoadObject", &H::groupLoadObject)
      .field("planeMur", &H::planeMur)
      .field("colorMur", &H::colorMur)
      .field("panelARInfo", &H::panelARInfo)
      .field("panelUIButton", &H::panelUIButton)
      .field("boutonRetourSeul", &H::boutonRetourSeul)
      .field("hotspotCam", &H::hotspotCam)
      .field("imageTargetworld", &H::imageTargetworld)
      .op("ShowModel", &H::ShowModel)
      .op("HideModel", &H::HideModel)
      .op("show3DFalse", &H::show3DFalse)
      .op("OnTrackableStateChanged", &H::OnTrackableStateChanged);
}

}  // namespace dolvik::app
