/*
 * Runs the profile panel: company, salesperson, height, tracking and connection settings, kept in
 * the preferences. start() restores the stored values, connects the controls, places the camera
 * and then hides the panel. Prepare() refills the text fields and suspends handling of the model
 * through the photo hub, and onDisable() lifts that suspension. The toggles apply and store their
 * value at once, while the texts and the height are stored only by SaveInfo(). The current height
 * also lives in a static, shared with code that has no reference to the panel.
 */
#include "app/photo/personnaliser_photo.hpp"

#include <cmath>
#include <exception>

#include "app/photo/height_label.hpp"
#include "app/shell/preference_keys.hpp"
#include "app/staging/hubs.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/named_calls.hpp"
#include "platform/render/camera.hpp"
#include "platform/services/tracking_components.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::app {

namespace {

// The component type is looked up by name in the registry, so this code needs no header for it and
// copes with its absence.
constexpr const char* kTrackableSettings = "TrackableSettings";

void setToggle(const Ref<Toggle>& toggle, bool on) {
  if (Toggle* t = toggle.get()) t->setIsOn(on);
}

}  // namespace

// Fills only references that are still empty, so objects assigned in the scene take precedence.
void PersonnaliserPhoto::findSceneReferences() {
  if (const PhotoHub* hub = photoHub(engine()); !camAR && hub) camAR = hub->arCameraObject();
  if (!trackableSettings) {
    if (const TypeInfo* type = engine().registry().find(kTrackableSettings)) {
      trackableSettings = engine().findComponent(*type, true);
    }
  }
}

void PersonnaliserPhoto::start() {
  findSceneReferences();
  Prefs p = prefs(engine());

  const bool extended = p.getBool(keys::extentedTracking);
  // The toggles are set before their listeners are added, so restoring a value doesn't write it
  // back to the preferences. That is why extended tracking has to be switched explicitly on the
  // next line.
  setToggle(toggleExtendTracking, extended);
  switchExtendedTracking(extended);
  setToggle(toggleConexionrapide, p.getBool(keys::connexionrapide));

  const Ref<PersonnaliserPhoto> self(this);
  if (Toggle* t = toggleConexionrapide.get()) {
    // Each listener tests its Ref before use, since the control may still report after this
    // component is gone.
    t->onValueChanged.addListener([self](bool on) {
      if (self) self->OnValueChanged(on);
    });
  }
  if (Slider* s = sliderTaille.get()) {
    s->onValueChanged.addListener([self](float value) {
      if (self) self->OnSlideChanged(value);
    });
  }
  if (Toggle* t = toggleExtendTracking.get()) {
    t->onValueChanged.addListener([self](bool on) {
      if (self) self->OntoggleExtend(on);
    });
  }

  bool showStoredHeight = true;
  if (!p.has(keys::tailleUser)) {
    if (Text* label = hauteurText.get()) label->text = heightLabel(engine(), kDefaultHeight);
    p.setFloat(keys::tailleUser, kDefaultHeight);
    hauteurUser = kDefaultHeight;
  } else if (const float stored = p.getFloat(keys::tailleUser); std::isfinite(stored) && stored > 0) {
    hauteurUser = stored;
  } else {
    // Left by an onboarding whose slider was never moved (0), or damaged: the default
    // height replaces it; the slider and its label keep what the scene gave them.
    placeCamera(kDefaultHeight);
    hauteurUser = kDefaultHeight;
    p.setFloat(keys::tailleUser, kDefaultHeight);
    showStoredHeight = false;
  }
  if (showStoredHeight) {
    // Moving the slider reports back through OnSlideChanged, which keeps what it allows.
    if (Slider* s = sliderTaille.get()) s->setValue(hauteurUser);
    showHeight();
    // Placed after the slider has been set, because OnSlideChanged() may have replaced hauteurUser
    // with the value the slider allows; the camera must use that one.
    placeCamera(hauteurUser);
  }

  engine().statics().get<Statics>().hauteurUserstatic = hauteurUser;
  // Prepare() suspends handling of the model, and deactivating the object at the end of start()
  // brings onDisable(), which restores it. Without that last step the model would stay blocked
  // behind a closed panel.
  Prepare();
  if (Canvas* canvas = canvasMenu.get()) canvas->setEnabled(true);
  object().setActive(false);
}

void PersonnaliserPhoto::onDisable() {
  // The panel is closed: the model can be handled again.
  if (!suspendsManipulation_) return;
  suspendsManipulation_ = false;
  if (PhotoHub* hub = photoHub(engine())) hub->SlideActive(true);
}

// Reloads both text fields from the preferences, which drops edits that were typed but not saved.
// The height and the toggles are left as they are.
void PersonnaliserPhoto::Prepare() {
  Prefs p = prefs(engine());
  if (InputField* field = inputSociete.get()) field->setText(p.getString(keys::societe));
  if (InputField* field = inputCommercial.get()) field->setText(p.getString(keys::commercial));
  if (PhotoHub* hub = photoHub(engine())) {
    hub->SlideActive(false);
    suspendsManipulation_ = true;
  }
}

// An empty field keeps the previous name, so a stored name can't be erased from here. The height
// has no such test and is written each time.
void PersonnaliserPhoto::SaveInfo() {
  Prefs p = prefs(engine());
  if (const InputField* field = inputSociete.get(); field && !field->text().empty()) {
    societe = field->text();
    p.setString(keys::societe, societe);
  }
  if (const InputField* field = inputCommercial.get(); field && !field->text().empty()) {
    commercial = field->text();
    p.setString(keys::commercial, commercial);
  }
  placeCamera(hauteurUser);
  p.setFloat(keys::tailleUser, hauteurUser);
}

// Updates the member, the shared static and the label as the slider moves. The camera and the
// stored preference don't follow until SaveInfo().
void PersonnaliserPhoto::OnSlideChanged(float value) {
  hauteurUser = value;
  engine().statics().get<Statics>().hauteurUserstatic = value;
  showHeight();
}

void PersonnaliserPhoto::OntoggleExtend(bool ON) {
  switchExtendedTracking(ON);
  prefs(engine()).setBool(keys::extentedTracking, ON);
}

void PersonnaliserPhoto::OnValueChanged(bool isON) {
  engine().log().write(std::string("OnValueChanged ") + (isON ? "True" : "False"));
  prefs(engine()).setBool(keys::connexionrapide, isON);
}

// Applies the level at once and doesn't store it in the preferences.
void PersonnaliserPhoto::QualityGraphic(std::int32_t level) { engine().app().qualityLevel = level; }

void PersonnaliserPhoto::switchExtendedTracking(bool enable) {
  if (Component* settings = trackableSettings.get()) {
    // callNamed() reports whether the component has the operation. If it doesn't, the problem is
    // logged and the method still returns: the marker targets are switched directly only when
    // there is no settings component at all.
    if (!callNamed(settings, "SwitchExtendedTracking", Value(enable))) {
      engine().diagnose("PersonnaliserPhoto: " + settings->type().name + " has no SwitchExtendedTracking");
    }
    return;
  }
  // No marker settings in the scene: switch the marker targets themselves, as they would.
  for (MarkerTarget* target : engine().findObjectsOfType<MarkerTarget>(true)) {
    if (enable) {
      target->startExtendedTracking();
    } else {
      target->stopExtendedTracking();
    }
  }
}

void PersonnaliserPhoto::placeCamera(float centimetres) {
  // The position is local, so it is relative to the parent of camAR and moves along with it.
  if (SceneObject* cam = camAR.get()) cam->setLocalPosition(cameraPosition(centimetres));
}

void PersonnaliserPhoto::showHeight() {
  if (Text* label = hauteurText.get()) label->text = heightLabel(engine(), hauteurUser);
}

void PersonnaliserPhoto::reflect(TypeBuilder<PersonnaliserPhoto>& t) {
  using S = PersonnaliserPhoto;
  // hauteurUserstatic is registered as a static field because it lives in Statics: one value for
  // the whole engine, not one for each panel.
  t.field("inputSociete", &S::inputSociete)
      .field("inputCommercial", &S::inputCommercial)
      .field("societe", &S::societe)
      .field("commercial", &S::commercial)
      .field("toggleConexionrapide", &S::toggleConexionrapide)
      .field("sliderTaille", &S::sliderTaille)
      .staticField("hauteurUserstatic", &Statics::hauteurUserstatic)
      .field("hauteurUser", &S::hauteurUser)
      .field("hauteurText", &S::hauteurText)
      .field("camAR", &S::camAR)
      .field("toggleExtendTracking", &S::toggleExtendTracking)
      .field("trackableSettings", &S::trackableSettings)
      .field("canvasMenu", &S::canvasMenu)
      .op("Prepare", &S::Prepare)
      .op("SaveInfo", &S::SaveInfo)
      .op("OnSlideChanged", &S::OnSlideChanged)
      .op("OntoggleExtend", &S::OntoggleExtend)
      .op("OnValueChanged", &S::OnValueChanged)
      .op("QualityGraphic", &S::QualityGraphic);
}

}  // namespace dolvik::app
