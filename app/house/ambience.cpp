#include "app/house/ambience.hpp"

#include "app/house/gaze_interactables.hpp"
#include "platform/assets/asset_database.hpp"
#include "platform/engine/engine.hpp"
#include "platform/gestures/orbit_controller.hpp"
#include "platform/input/input.hpp"
#include "platform/media/animation.hpp"
#include "platform/media/audio.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/reflection/type_info.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/ui_components.hpp"

namespace dolvik::app {

namespace {

constexpr const char* kSkyTexture = "_Tex";
constexpr const char* kSkyRotation = "_Rotation";
constexpr const char* kFlueAdjuster = "AdjustMesure";

template <class T>
std::shared_ptr<T> loadResource(Engine& engine, const char* path) {
  try {
    return engine.assets().load<T>(path);
  } catch (const std::exception& e) {
    engine.log().write(std::string("Resource not loaded: ") + e.what());
    return nullptr;
  }
}

// Hides every variant, then shows the one of that level (1 the first); 0, a level beyond the
// component's limit or beyond the variants shows none.
void showVariant(const std::vector<Ref<SceneObject>>& variants, std::int32_t level, int limit) {
  for (const auto& v : variants) setActiveIfPresent(v, false);
  if (level >= 1 && level <= limit && static_cast<std::size_t>(level) <= variants.size()) {
    setActiveIfPresent(variants[static_cast<std::size_t>(level) - 1], true);
  }
}

// The level after `level` among `count` variants: none, 1, ..., count, none.
std::int32_t nextLevel(std::int32_t level, std::size_t count) {
  const std::int32_t next = level + 1;
  return static_cast<std::size_t>(next) > count ? 0 : next;
}

}  // namespace

// ---------------------------------------------------------------- ChangeView360

void ChangeView360::place(int n) {
  const PanoramaPlace& p = kPanoramaPlaces[n - 1];
  levelScene = n;
  RenderSettings& settings = engine().graphics().settings();
  // A scene without a sky of its own still shows the panorama.
  if (!settings.skybox) settings.skybox = std::make_shared<Material>("Skybox/Panoramic");
  settings.skybox->setTexture(kSkyTexture, loadResource<Texture>(engine(), p.panorama));
  settings.skybox->setFloat(kSkyRotation, p.rotation);
  if (AudioSource* source = musicAmbient.get()) {
    source->setClip(loadResource<AudioClip>(engine(), p.ambient));
    if (canPlayMusic) source->play();
  }
  if (Text* label = labelTextSceneName.get()) label->text = p.caption;
  RefreshHotSpot();
}

void ChangeView360::Sky01() {
  engine().log().write("Sky01");
  place(1);
}

void ChangeView360::Sky02() {
  engine().log().write("Sky02");
  place(2);
}

void ChangeView360::Sky03() { place(3); }

void ChangeView360::Sky04() { place(4); }

void ChangeView360::Sky05() { place(5); }

Image* ChangeView360::poi(int n) const {
  const Ref<Image>* all[] = {&Poi01, &Poi02, &Poi03, &Poi04, &Poi05};
  return all[n - 1]->get();
}

SceneObject* ChangeView360::hotspots(int n) const {
  const Ref<SceneObject>* all[] = {&hotspotDisplay01, &hotspotDisplay02, &hotspotDisplay03, &hotspotDisplay04,
                                   &hotspotDisplay05};
  return all[n - 1]->get();
}

void ChangeView360::RefreshHotSpot() {
  const Text* label = labelTextSceneName.get();
  if (Text* hud = localisationTextHUD.get()) hud->text = label ? label->text : std::string();
  SceneObject* icon = iconeUser.get();
  if (icon && levelScene >= 1 && levelScene <= 5) {
    if (Image* at = poi(levelScene)) {
      icon->setParent(&at->object());
      icon->setLocalPosition(Vec3(0));
    }
  }
  if (icon) icon->setParent(GroupPOICarte.get(), true);
  for (int n = 1; n <= 5; ++n) {
    if (Image* p = poi(n)) p->color = n == levelScene ? colorPoiSelected : colorPoiNormal;
    if (static_cast<std::size_t>(n) <= MapViewZoomPOI.size()) {
      setActiveIfPresent(MapViewZoomPOI[static_cast<std::size_t>(n) - 1], n == levelScene);
    }
    if (SceneObject* group = hotspots(n)) group->setActive(n == levelScene);
  }
}

void ChangeView360::PlayMusic() {
  canPlayMusic = true;
  if (AudioSource* source = musicAmbient.get()) source->play();
  setActiveIfPresent(boutonPlay, false);
  setActiveIfPresent(boutonStop, true);
}

void ChangeView360::StopMusic() {
  if (AudioSource* source = musicAmbient.get()) source->stop();
  canPlayMusic = false;
  setActiveIfPresent(boutonPlay, true);
  setActiveIfPresent(boutonStop, false);
}

void ChangeView360::reflect(TypeBuilder<ChangeView360>& t) {
  using C = ChangeView360;
  t.field("levelScene", &C::levelScene)
      .field("musicAmbient", &C::musicAmbient)
      .field("canPlayMusic", &C::canPlayMusic)
      .field("labelTextSceneName", &C::labelTextSceneName)
      .field("localisationTextHUD", &C::localisationTextHUD)
      .field("Poi01", &C::Poi01)
      .field("Poi02", &C::Poi02)
      .field("Poi03", &C::Poi03)
      .field("Poi04", &C::Poi04)
      .field("Poi05", &C::Poi05)
      .field("colorPoiNormal", &C::colorPoiNormal)
      .field("colorPoiSelected", &C::colorPoiSelected)
      .field("iconeUser", &C::iconeUser)
      .field("GroupPOICarte", &C::GroupPOICarte)
      .field("MapViewZoomPOI", &C::MapViewZoomPOI)
      .field("hotspotDisplay01", &C::hotspotDisplay01)
      .field("hotspotDisplay02", &C::hotspotDisplay02)
      .field("hotspotDisplay03", &C::hotspotDisplay03)
      .field("hotspotDisplay04", &C::hotspotDisplay04)
      .field("hotspotDisplay05", &C::hotspotDisplay05)
      .field("boutonPlay", &C::boutonPlay)
      .field("boutonStop", &C::boutonStop)
      .op("Sky01", &C::Sky01)
      .op("Sky02", &C::Sky02)
      .op("Sky03", &C::Sky03)
      .op("Sky04", &C::Sky04)
      .op("Sky05", &C::Sky05)
      .op("RefreshHotSpot", &C::RefreshHotSpot)
      .op("PlayMusic", &C::PlayMusic)
      .op("StopMusic", &C::StopMusic);
}

// ---------------------------------------------------------------- DayNight

void DayNight::start() {
  isDay = true;
  anim = object().getComponent<Animator>();
}

void DayNight::Action() {
  const char* state = isDay ? "night" : "day";
  if (Animator* a = anim.get()) a->play(state);
  if (Animator* a = animSun.get()) a->play(state);
  isDay = !isDay;
  if (SceneObject* probes = engine().find("GroupReflectionProbes")) engine().sendMessage(*probes, "UpdateProbes");
}

void DayNight::reflect(TypeBuilder<DayNight>& t) {
  t.field("anim", &DayNight::anim)
      .field("animSun", &DayNight::animSun)
      .field("isDay", &DayNight::isDay)
      .op("Action", &DayNight::Action);
}

// ---------------------------------------------------------------- MusicStereo

void MusicStereo::start() {
  if (AudioSource* s = audioTV.get()) s->loop = true;
}

void MusicStereo::PlayStereo() {
  AudioSource* s = audioTV.get();
  if (StereoInON) {
    if (s) s->stop();
    StereoInON = false;
  } else {
    if (s) {
      s->loop = true;
      s->play();
    }
    StereoInON = true;
  }
}

void MusicStereo::reflect(TypeBuilder<MusicStereo>& t) {
  t.field("audioTV", &MusicStereo::audioTV)
      .field("StereoInON", &MusicStereo::StereoInON)
      .op("PlayStereo", &MusicStereo::PlayStereo);
}

// ---------------------------------------------------------------- RotationHelice

void RotationHelice::PlayHelice() {
  AudioSource* s = helicSound.get();
  if (heliceTurn) {
    if (s) s->stop();
    heliceTurn = false;
    canTurn = false;
  } else {
    if (s) s->play();
    heliceTurn = true;
    canTurn = true;
  }
}

void RotationHelice::onPointerOver() {
  if (engine().input().mouseButtonDown(0)) PlayHelice();
}

void RotationHelice::update() {
  if (!heliceTurn) return;
  if (SceneObject* blades = helice.get()) {
    blades->setLocalEulerAngles(blades->localEulerAngles() + Vec3(0, 0, engine().time().deltaTime() * speed));
  }
}

void RotationHelice::reflect(TypeBuilder<RotationHelice>& t) {
  using R = RotationHelice;
  t.field("helice", &R::helice)
      .field("helicSound", &R::helicSound)
      .field("speed", &R::speed)
      .field("heliceTurn", &R::heliceTurn)
      .field("canTurn", &R::canTurn)
      .op("PlayHelice", &R::PlayHelice);
}

// ---------------------------------------------------------------- StopAnimator

void StopAnimator::StopAnim() {
  if (OrbitController* o = orbitControl.get()) o->setEnabled(true);
  if (Animator* a = anim.get()) a->setEnabled(false);
}

void StopAnimator::StopAnimat() {
  if (Animator* a = anim.get()) a->setEnabled(false);
}

void StopAnimator::StopAnimAndHide() {
  if (Animator* a = anim.get()) a->setEnabled(false);
  object().setActive(false);
}

void StopAnimator::reflect(TypeBuilder<StopAnimator>& t) {
  t.field("anim", &StopAnimator::anim)
      .field("orbitControl", &StopAnimator::orbitControl)
      .op("StopAnim", &StopAnimator::StopAnim)
      .op("StopAnimat", &StopAnimator::StopAnimat)
      .op("StopAnimAndHide", &StopAnimator::StopAnimAndHide);
}

// ---------------------------------------------------------------- connection variants

void ShowRaccordement::awake() {
  std::vector<Ref<SceneObject>> found;
  // Depth first in hierarchy order, inactive objects included.
  auto visit = [&](auto& self, SceneObject& node) -> void {
    for (const auto& c : node.components()) {
      if (&node != &object() && c->type().name == kFlueAdjuster) {
        found.emplace_back(&node);
        break;
      }
    }
    for (const auto& child : node.children()) self(self, *child);
  };
  visit(visit, object());
  // An asset whose variants carry no adjuster keeps the list it was given.
  if (!found.empty()) raccord = std::move(found);
  ShowRaccord(engine().statics().get<SwitchRaccord::Statics>().levelRaccord);
}

void ShowRaccordement::ShowRaccord(std::int32_t level) { showVariant(raccord, level, kMaxLevel); }

void ShowRaccordement::reflect(TypeBuilder<ShowRaccordement>& t) {
  t.field("raccord", &ShowRaccordement::raccord).op("ShowRaccord", &ShowRaccordement::ShowRaccord);
}

void SwitchRaccord::start() { engine().statics().get<Statics>().levelRaccord = 0; }

void SwitchRaccord::ChangeRaccord() {
  // The stove in the scene now, not the one this switch saw first: models are replaced.
  ShowRaccordement* show = engine().findObjectOfType<ShowRaccordement>();
  showRaccord = show;
  if (!show) return;
  std::int32_t& level = engine().statics().get<Statics>().levelRaccord;
  level = nextLevel(level, show->raccord.size());
  show->ShowRaccord(level);
}

void SwitchRaccord::reflect(TypeBuilder<SwitchRaccord>& t) {
  t.staticField("levelRaccord", &Statics::levelRaccord)
      .field("showRaccord", &SwitchRaccord::showRaccord)
      .op("ChangeRaccord", &SwitchRaccord::ChangeRaccord);
}

void ShowRaccordAir::start() { ShowRaccord(engine().statics().get<SwitchTubeAir::Statics>().levelRaccordAir); }

void ShowRaccordAir::ShowRaccord(std::int32_t level) { showVariant(raccord, level, kMaxLevel); }

void ShowRaccordAir::reflect(TypeBuilder<ShowRaccordAir>& t) {
  t.field("raccord", &ShowRaccordAir::raccord).op("ShowRaccord", &ShowRaccordAir::ShowRaccord);
}

void SwitchTubeAir::start() { engine().statics().get<Statics>().levelRaccordAir = 0; }

void SwitchTubeAir::ChangeRaccord() {
  ShowRaccordAir* show = engine().findObjectOfType<ShowRaccordAir>();
  showRaccordAir = show;
  if (!show) return;
  std::int32_t& level = engine().statics().get<Statics>().levelRaccordAir;
  level = nextLevel(level, show->raccord.size());
  show->ShowRaccord(level);
}

void SwitchTubeAir::reflect(TypeBuilder<SwitchTubeAir>& t) {
  t.staticField("levelRaccordAir", &Statics::levelRaccordAir)
      .field("showRaccordAir", &SwitchTubeAir::showRaccordAir)
      .op("ChangeRaccord", &SwitchTubeAir::ChangeRaccord);
}

// ---------------------------------------------------------------- OffsetMap

void OffsetMap::update() {
  const Renderer* r = object().getComponent<Renderer>();
  if (!r || !r->enabled() || !trait) return;
  trait->setMainTextureOffset(trait->mainTextureOffset() + Vec2(engine().time().deltaTime() * speed, 0));
}

void OffsetMap::reflect(TypeBuilder<OffsetMap>& t) {
  // The offset reached, for scripts to watch the line scroll.
  t.field("trait", &OffsetMap::trait).field("speed", &OffsetMap::speed).property("offset", [](const OffsetMap& m) {
    return m.trait ? m.trait->mainTextureOffset() : Vec2(0);
  });
}

// ---------------------------------------------------------------- ShowLogoInfo

void ShowLogoInfo::UpdateLogoInfo(std::int32_t logo, const std::string& textInfo) {
  for (const auto& ref : logoImage) {
    if (Image* i = ref.get()) i->setEnabled(false);
  }
  // A group without its logo shows none rather than another group's.
  if (logo >= 0 && static_cast<std::size_t>(logo) < logoImage.size()) {
    if (Image* i = logoImage[static_cast<std::size_t>(logo)].get()) i->setEnabled(true);
  }
  if (Text* label = textLabel.get()) label->text = textInfo;
}

void ShowLogoInfo::UpdateLogo(std::int32_t logo) {
  Image* im = logoIm.get();
  if (!im || logo < 0 || static_cast<std::size_t>(logo) >= logoSprite.size()) return;
  im->sprite = logoSprite[static_cast<std::size_t>(logo)];
}

void ShowLogoInfo::reflect(TypeBuilder<ShowLogoInfo>& t) {
  t.field("logoImage", &ShowLogoInfo::logoImage)
      .field("textLabel", &ShowLogoInfo::textLabel)
      .field("logoSprite", &ShowLogoInfo::logoSprite)
      .field("logoIm", &ShowLogoInfo::logoIm)
      .op("UpdateLogoInfo", &ShowLogoInfo::UpdateLogoInfo)
      .op("UpdateLogo", &ShowLogoInfo::UpdateLogo);
}

}  // namespace dolvik::app
