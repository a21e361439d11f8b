/*
 * Turns pairs of marker points in the scene into centimetre dimensions and square-metre areas, and
 * writes them to on-screen texts. UpdateMesureInfo refreshes the facade and both benches and
 * leaves the numbers in MesureInfo's fields; UpdatemetrageforPhoto and UpdateMetrageNow format
 * those stored numbers without measuring again, so a refresh has to come first. MesureInfoWall
 * does similar work for a plain wall, but in every lateUpdate. The remaining components follow the
 * same kind of points frame by frame, stretching dimension lines between them and centring
 * grilles, while FlecheTouch colours a handle under the finger.
 */
#include "app/surround/mesure_info.hpp"

#include <string>

#include "app/surround/surround_format.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_layout.hpp"

namespace dolvik::app {

namespace {

// Positions are in metres: points 0.85 apart measure 85 cm.
constexpr float kToCm = 100.0f;
// Areas are products of two centimetre values, and 10,000 square centimetres make one square
// metre: 100 x 250 cm gives 25,000, then 2.5.
constexpr float kToM2 = 0.0001f;
const char* const kCm = " cm";
const char* const kM2 = " M2";

// An empty reference counts as hidden, and so does an object that is active itself but has an
// inactive ancestor.
bool visible(const Ref<SceneObject>& o) { return o.get() && o->activeInHierarchy(); }

// The distance in centimetres between two points' world positions; the value unchanged when a
// point is missing.
void measure(const Ref<SceneObject>& a, const Ref<SceneObject>& b, float& out) {
  // World positions let the two points hang from different parents, which matters while a drag has
  // moved some of them under a handle.
  if (a.get() && b.get()) out = glm::distance(a->position(), b->position()) * kToCm;
}

// Labels are optional throughout: an empty reference is skipped, so callers need no check of their
// own.
void write(const Ref<Text>& label, const std::string& s) {
  if (Text* t = label.get()) t->text = s;
}

// The group opacity above a panel text.
void fadeParent(const Ref<Text>& text, float alpha) {
  // Does nothing unless the text has a parent that carries a CanvasGroup. The opacity covers
  // whatever else sits in that group, such as a caption, and the text object itself stays active.
  const Text* t = text.get();
  if (!t) return;
  SceneObject* parent = t->object().parent();
  if (!parent) return;
  if (CanvasGroup* g = parent->getComponent<CanvasGroup>()) g->setAlpha(alpha);
}

// A panel text found by its object's name among the visible objects, once.
void lookUp(Engine& engine, Ref<Text>& text, const char* objectName) {
  // A reference that is already set, by the scene or by an earlier refresh, is kept. While the
  // object can't be found the reference stays empty and the next refresh tries again.
  if (text.get()) return;
  if (SceneObject* o = engine.find(objectName)) text = o->getComponent<Text>();
}

// Marks the measure whose arrow is showing. A visible arrow tints its renderer's own material; a
// hidden one gets the original colour back and then returns to the shared material, in that order,
// because after the swap the tinted material is no longer the one the renderer gives out.
void arrowColour(const Ref<SceneObject>& arrow, const Ref<Renderer>& renderer, Color selection, Color original,
                 const std::shared_ptr<Material>& shared) {
  Renderer* r = renderer.get();
  if (!r) return;
  if (visible(arrow)) {
    if (auto m = r->material()) m->color = selection;
  } else {
    if (auto m = r->material()) m->color = original;
    r->setSharedMaterial(shared);
  }
}

}  // namespace

// ---------------------------------------------------------------- MesureInfo

void MesureInfo::UpdateMesureInfo() {
  // The label references are resolved before anything is written, since the area texts below go
  // through them. Dimensions are kept in fields, so a group that is hidden now still holds the
  // values of its last visible refresh.
  Engine& e = engine();
  lookUp(e, infoMetreCarre, "SurfaceHabillageText");
  lookUp(e, infoMetreCarreBancDroite, "SurfaceTextBancDroite");
  lookUp(e, infoMetreCarreBancGauche, "SurfaceTextBancGauche");
  // Read anew at each refresh and shared by the three area texts.
  const char sep = decimalSeparator(e);

  arrowColour(flecheFacadeMesure, flecheFacadeMesureRender, SelectionColor, originalColor, matColor);
  arrowColour(flecheBancMesure, flecheBancMesureRender, SelectionColor, originalColor, matColor);
  arrowColour(flecheBancLeftMesure, flecheBancLeftMesureRender, SelectionColor, originalColor, matColor);

  // With the facade hidden, neither its dimensions nor ResultFacade change.
  if (visible(flecheFacade)) {
    // If a point is missing, the stored distance stays and the text repeats it. The three main
    // dimensions are written as bare numbers, while the insert and remainder texts below carry the
    // " cm" suffix.
    measure(largeurPointA, largeurPointB, distanceLargeur);
    write(largeurText, formatCm(distanceLargeur));
    measure(hauteurPointA, hauteurPointB, distancehauteur);
    write(distanceHauteurText, formatCm(distancehauteur));
    measure(longeurPointA, longeurPointB, distancelongeur);
    write(longeurText, formatCm(distancelongeur));
    measure(hauteurInsertPointA, hauteurInsertPointB, distanceHauteurInsert);
    write(hauteurInsertText, formatCm(distanceHauteurInsert) + kCm);
    measure(hauteurInsertbPointA, hauteurInsertbPointB, distanceHauteurbInsert);
    write(hauteurInsertbText, formatCm(distanceHauteurbInsert) + kCm);
    measure(hauteurRestePointA, hauteurRestePointB, distanceHauteurReste);
    write(hauteurResteText, formatCm(distanceHauteurReste) + kCm);
    // The left and right distances are measured only when their text exists; without it the field
    // keeps its former value. The other distances are measured whether or not they have a text.
    if (mesureGaucheText.get()) {
      measure(mesureGauchePointA, mesureGauchePointB, mesureGauche);
      write(mesureGaucheText, formatCm(mesureGauche) + kCm);
    }
    if (mesureDroiteText.get()) {
      measure(mesureDroitePointA, mesureDroitePointB, mesureDroite);
      write(mesureDroiteText, formatCm(mesureDroite) + kCm);
    }
    measure(hauteurInsertMiddlePointA, hauteurInsertMiddlePointB, distancehauteurInsert);
    write(hauteurInsertMiddleText, formatCm(distancehauteurInsert) + kCm);
    measure(longueurInsertPointA, longueurInsertPointB, distancelongueurInsert);
    write(longueurInsertText, formatCm(distancelongueurInsert) + kCm);
    // A is one side face (depth by height) and B is one front face (height by length), each
    // counted once here.
    mettreCarreResultA = distanceLargeur * distancehauteur * kToM2;
    mettreCarreResultB = distancehauteur * distancelongeur * kToM2;
    // Both pairs of upright faces count, top and bottom do not. With depth 50, height 250 and
    // length 100 cm, A is 1.25 and B is 2.5, so the result is 2.5 + 5 = 7.5 square metres.
    ResultFacade = 2 * mettreCarreResultA + 2 * mettreCarreResultB;
  }

  // Shared by the two benches, which differ only in the fields passed in. The array must hold six
  // points in the order height, length, width, two for each, because they are read by index.
  auto bench = [&](const Ref<SceneObject>& group, const Ref<SceneObject>* points, float& h, float& l, float& w,
                   const Ref<Text>& hText, const Ref<Text>& lText, const Ref<Text>& wText, float& a, float& b, float& c,
                   float& result, const Ref<Text>& surface) {
    if (visible(group)) {
      measure(points[0], points[1], h);
      write(hText, formatCm(h));
      measure(points[2], points[3], l);
      write(lText, formatCm(l));
      measure(points[4], points[5], w);
      write(wText, formatCm(w));
      // One long face, both ends and the top; the back and the underside are left out. Unlike the
      // facade's B, b already contains its factor of two. For h 40, l 100 and w 50 cm: a = 0.4, b
      // = 0.4, c = 0.5, so the result is 1.3 square metres.
      a = l * h * kToM2;
      b = 2 * h * w * kToM2;
      c = l * w * kToM2;
      result = c + (a + b);
      fadeParent(surface, 1.0f);
      write(surface, formatSurface(result, sep) + kM2);
    } else {
      // A hidden bench contributes no area and its panel fades out, but its three dimensions and
      // partial areas keep their last values. A reader of those fields has to check the bench's
      // visibility separately.
      result = 0;
      fadeParent(surface, 0.0f);
    }
  };
  const Ref<SceneObject> right[] = {hauteurBancPointA,  hauteurBancPointB, longueurBancPointA,
                                    longueurBancPointB, largeurBancPointA, largeurBancPointB};
  bench(flecheBanc, right, distanceHauteurBanc, distancelongueurBanc, distancelargeurBanc, hauteurBancText,
        longueurBancText, largeurBancText, mettreCarreBancResultA, mettreCarreBancResultB, mettreCarreBancResultC,
        ResultBanc, infoMetreCarreBancDroite);
  const Ref<SceneObject> left[] = {hauteurBancLeftPointA,  hauteurBancLeftPointB, longueurBancLeftPointA,
                                   longueurBancLeftPointB, largeurBancLeftPointA, largeurBancLeftPointB};
  bench(flecheBancLeft, left, distanceHauteurBancLeft, distancelongueurBancLeft, distancelargeurBancLeft,
        hauteurBancLeftText, longueurBancLeftText, largeurBancLeftText, mettreCarreBancLeftResultA,
        mettreCarreBancLeftResultB, mettreCarreBancLeftResultC, ResultBancLeft, infoMetreCarreBancGauche);

  // Written even when the facade is hidden, in which case it shows the area of the last refresh
  // that measured it.
  write(infoMetreCarre, formatSurface(ResultFacade, sep) + kM2);
}

void MesureInfo::TakeColor() {
  // UpdateMesureInfo gives hidden arrows originalColor, so this has to run before a refresh for
  // them to match matColor. Without a matColor the earlier value stays.
  if (matColor) originalColor = matColor->color;
  engine().log().write("TakeColor");
}

void MesureInfo::BackColor() {
  // Drops the selection tint from all three arrows, whether or not they are visible. The next
  // UpdateMesureInfo tints the visible ones again.
  for (const Ref<Renderer>* r : {&flecheFacadeMesureRender, &flecheBancMesureRender, &flecheBancLeftMesureRender}) {
    if (Renderer* renderer = r->get()) renderer->setSharedMaterial(matColor);
  }
  engine().log().write("BackColor");
}

void MesureInfo::UpdatemetrageforPhoto() {
  const char sep = decimalSeparator(engine());
  // The order is height, length, width, unlike the field order of the facade, which starts with
  // the width.
  auto line = [sep](float h, float l, float w) {
    return formatGeneral(h, sep) + " - " + formatGeneral(l, sep) + " - " + formatGeneral(w, sep);
  };
  // The three lines are written regardless of visibility, so a hidden bench shows the dimensions
  // it had when last measured.
  write(metrageHabillage, line(distancehauteur, distancelongeur, distanceLargeur));
  write(metrageBancRight, line(distanceHauteurBanc, distancelongueurBanc, distancelargeurBanc));
  write(metrageBancLeft, line(distanceHauteurBancLeft, distancelongueurBancLeft, distancelargeurBancLeft));
}

void MesureInfo::reflect(TypeBuilder<MesureInfo>& t) {
  using C = MesureInfo;
// The member's spelling becomes the reflected name, so renaming a member also renames the field
// for whatever looks it up by name.
#define DOLVIK_F(name) t.field(#name, &C::name);
  DOLVIK_F(largeurPointA)
  DOLVIK_F(largeurPointB)
  DOLVIK_F(distanceLargeur)
  DOLVIK_F(largeurText)
  DOLVIK_F(hauteurPointA)
  DOLVIK_F(hauteurPointB)
  DOLVIK_F(distancehauteur)
  DOLVIK_F(distanceHauteurText)
  DOLVIK_F(longeurPointA)
  DOLVIK_F(longeurPointB)
  DOLVIK_F(distancelongeur)
  DOLVIK_F(longeurText)
  DOLVIK_F(hauteurInsertPointA)
  DOLVIK_F(hauteurInsertPointB)
  DOLVIK_F(distanceHauteurInsert)
  DOLVIK_F(hauteurInsertText)
  DOLVIK_F(hauteurInsertbPointA)
  DOLVIK_F(hauteurInsertbPointB)
  DOLVIK_F(distanceHauteurbInsert)
  DOLVIK_F(hauteurInsertbText)
  DOLVIK_F(hauteurRestePointA)
  DOLVIK_F(hauteurRestePointB)
  DOLVIK_F(distanceHauteurReste)
  DOLVIK_F(hauteurResteText)
  DOLVIK_F(mesureGauchePointA)
  DOLVIK_F(mesureGauchePointB)
  DOLVIK_F(mesureGauche)
  DOLVIK_F(mesureGaucheText)
  DOLVIK_F(mesureDroitePointA)
  DOLVIK_F(mesureDroitePointB)
  DOLVIK_F(mesureDroite)
  DOLVIK_F(mesureDroiteText)
  DOLVIK_F(hauteurInsertMiddlePointA)
  DOLVIK_F(hauteurInsertMiddlePointB)
  DOLVIK_F(distancehauteurInsert)
  DOLVIK_F(hauteurInsertMiddleText)
  DOLVIK_F(longueurInsertPointA)
  DOLVIK_F(longueurInsertPointB)
  DOLVIK_F(distancelongueurInsert)
  DOLVIK_F(longueurInsertText)
  DOLVIK_F(hauteurBancPointA)
  DOLVIK_F(hauteurBancPointB)
  DOLVIK_F(longueurBancPointA)
  DOLVIK_F(longueurBancPointB)
  DOLVIK_F(largeurBancPointA)
  DOLVIK_F(largeurBancPointB)
  DOLVIK_F(distanceHauteurBanc)
  DOLVIK_F(distancelongueurBanc)
  DOLVIK_F(distancelargeurBanc)
  DOLVIK_F(hauteurBancText)
  DOLVIK_F(longueurBancText)
  DOLVIK_F(largeurBancText)
  DOLVIK_F(hauteurBancLeftPointA)
  DOLVIK_F(hauteurBancLeftPointB)
  DOLVIK_F(longueurBancLeftPointA)
  DOLVIK_F(longueurBancLeftPointB)
  DOLVIK_F(largeurBancLeftPointA)
  DOLVIK_F(largeurBancLeftPointB)
  DOLVIK_F(distanceHauteurBancLeft)
  DOLVIK_F(distancelongueurBancLeft)
  DOLVIK_F(distancelargeurBancLeft)
  DOLVIK_F(hauteurBancLeftText)
  DOLVIK_F(longueurBancLeftText)
  DOLVIK_F(largeurBancLeftText)
  DOLVIK_F(mettreCarreResultA)
  DOLVIK_F(mettreCarreResultB)
  DOLVIK_F(ResultFacade)
  DOLVIK_F(mettreCarreBancResultA)
  DOLVIK_F(mettreCarreBancResultB)
  DOLVIK_F(mettreCarreBancResultC)
  DOLVIK_F(ResultBanc)
  DOLVIK_F(mettreCarreBancLeftResultA)
  DOLVIK_F(mettreCarreBancLeftResultB)
  DOLVIK_F(mettreCarreBancLeftResultC)
  DOLVIK_F(ResultBancLeft)
  DOLVIK_F(infoMetreCarre)
  DOLVIK_F(infoMetreCarreBancDroite)
  DOLVIK_F(infoMetreCarreBancGauche)
  DOLVIK_F(flecheFacade)
  DOLVIK_F(flecheBanc)
  DOLVIK_F(flecheBancLeft)
  DOLVIK_F(flecheFacadeMesure)
  DOLVIK_F(flecheFacadeMesureRender)
  DOLVIK_F(flecheBancMesure)
  DOLVIK_F(flecheBancMesureRender)
  DOLVIK_F(flecheBancLeftMesure)
  DOLVIK_F(flecheBancLeftMesureRender)
  DOLVIK_F(originalColor)
  DOLVIK_F(SelectionColor)
  DOLVIK_F(matColor)
  DOLVIK_F(metrageHabillage)
  DOLVIK_F(metrageBancRight)
  DOLVIK_F(metrageBancLeft)
#undef DOLVIK_F
  t.op("UpdateMesureInfo", &C::UpdateMesureInfo)
      .op("TakeColor", &C::TakeColor)
      .op("BackColor", &C::BackColor)
      .op("UpdatemetrageforPhoto", &C::UpdatemetrageforPhoto);
}

// ---------------------------------------------------------------- MesureInfoWall

void MesureInfoWall::lateUpdate() {
  // Local positions ignore the scale and placement of the parents, so the two points of a pair
  // need the same parent for their distance to mean anything.
  auto local = [](const Ref<SceneObject>& a, const Ref<SceneObject>& b, float& out) {
    if (a.get() && b.get()) out = glm::distance(a->localPosition(), b->localPosition()) * kToCm;
  };
  local(hauteurPointA, hauteurPointB, distancehauteur);
  write(distanceHauteurText, formatCm(distancehauteur) + kCm);
  local(longeurPointA, longeurPointB, distancelongeur);
  write(longeurText, formatCm(distancelongeur) + kCm);
  // The depth is stored for readers of the field; it has no text and takes no part in the area.
  local(ProfondeurPointA, ProfondeurPointB, distanceProfondeur);
  // A single face: 320 cm long by 250 cm high gives 80,000, hence 8 square metres.
  mettreCarreResultA = distancelongeur * distancehauteur * kToM2;
  ResulAll = mettreCarreResultA;
  write(infoMetreCarre, formatSurface(ResulAll, decimalSeparator(engine())) + kM2);
}

void MesureInfoWall::reflect(TypeBuilder<MesureInfoWall>& t) {
  using C = MesureInfoWall;
  t.field("hauteurPointA", &C::hauteurPointA)
      .field("hauteurPointB", &C::hauteurPointB)
      .field("distancehauteur", &C::distancehauteur)
      .field("distanceHauteurText", &C::distanceHauteurText)
      .field("longeurPointA", &C::longeurPointA)
      .field("longeurPointB", &C::longeurPointB)
      .field("distancelongeur", &C::distancelongeur)
      .field("longeurText", &C::longeurText)
      .field("ProfondeurPointA", &C::ProfondeurPointA)
      .field("ProfondeurPointB", &C::ProfondeurPointB)
      .field("distanceProfondeur", &C::distanceProfondeur)
      .field("mettreCarreResultA", &C::mettreCarreResultA)
      .field("ResulAll", &C::ResulAll)
      .field("infoMetreCarre", &C::infoMetreCarre);
}

// ---------------------------------------------------------------- UpdateMetrage

void UpdateMetrage::UpdateMetrageNow() {
  // The wall is searched for at each call rather than remembered, so the figures come from the
  // WallFoyer present now. If there is none, the texts keep their content.
  SceneObject* wall = engine().find("WallFoyer");
  if (!wall) return;
  mesureInfo = wall->getComponent<MesureInfo>();
  MesureInfo* m = mesureInfo.get();
  if (!m) return;
  // The blocks follow the same three groups that UpdateMesureInfo tests, so a bench that is not
  // shown has no block in the summary.
  setActiveIfPresent(infoTextHabillage, visible(m->flecheFacade));
  setActiveIfPresent(infoTextBancRight, visible(m->flecheBanc));
  setActiveIfPresent(infoTextBancLeft, visible(m->flecheBancLeft));
  auto line = [](float h, float l, float w) { return formatCm(h) + " x " + formatCm(l) + " x " + formatCm(w); };
  // The texts are filled even in a block that was just hidden. The numbers are those of the last
  // UpdateMesureInfo; nothing is measured here.
  write(metrageHabillage, line(m->distancehauteur, m->distancelongeur, m->distanceLargeur));
  write(metrageBancRight, line(m->distanceHauteurBanc, m->distancelongueurBanc, m->distancelargeurBanc));
  write(metrageBancLeft, line(m->distanceHauteurBancLeft, m->distancelongueurBancLeft, m->distancelargeurBancLeft));
  const char sep = decimalSeparator(engine());
  write(metrageHabillageMCarre, formatSurface(m->ResultFacade, sep) + kM2);
  write(metrageBancRightMCarre, formatSurface(m->ResultBanc, sep) + kM2);
  write(metrageBancLeftMCarre, formatSurface(m->ResultBancLeft, sep) + kM2);
}

void UpdateMetrage::reflect(TypeBuilder<UpdateMetrage>& t) {
  using C = UpdateMetrage;
  t.field("mesureInfo", &C::mesureInfo)
      .field("metrageHabillage", &C::metrageHabillage)
      .field("metrageBancRight", &C::metrageBancRight)
      .field("metrageBancLeft", &C::metrageBancLeft)
      .field("metrageHabillageMCarre", &C::metrageHabillageMCarre)
      .field("metrageBancRightMCarre", &C::metrageBancRightMCarre)
      .field("metrageBancLeftMCarre", &C::metrageBancLeftMCarre)
      .field("infoTextHabillage", &C::infoTextHabillage)
      .field("infoTextBancRight", &C::infoTextBancRight)
      .field("infoTextBancLeft", &C::infoTextBancLeft)
      .op("UpdateMetrageNow", &C::UpdateMetrageNow);
}

// ---------------------------------------------------------------- dimension lines

namespace {

// Leaves the line as it was when the renderer or either end is missing. The ends are also kept in
// pos, which reflection exposes as allPos.
void drawSlot(LineSlot& s) {
  LineRenderer* line = s.line.get();
  if (!line || !s.a.get() || !s.b.get()) return;
  s.pos = {s.a->position(), s.b->position()};
  // The count comes first so that indices 0 and 1 exist when they are set.
  line->setPositionCount(2);
  line->setPosition(0, s.pos[0]);
  line->setPosition(1, s.pos[1]);
}

// Switches the renderers only; the objects stay active and the dimension lines are not affected.
void spheres(const std::vector<Ref<Renderer>>& all, bool on) {
  for (const auto& r : all) {
    if (Renderer* renderer = r.get()) renderer->setEnabled(on);
  }
}

// Slot n's fields: lineRender, pointA, pointB, allPos, then lineRender02, pointA02, ...
template <class C>
void reflectSlots(TypeBuilder<C>& t, int count) {
  for (int i = 0; i < count; ++i) {
    std::string suffix;
    // The first slot has no suffix, the second gets "02", the tenth "10": the zero is added only
    // while the number has one digit.
    if (i > 0) suffix = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
    // The accessors outlive the loop, so each captures its own copy of the index by value.
    const auto slot = static_cast<std::size_t>(i);
    t.property(
        "lineRender" + suffix, [slot](const C& c) { return c.slots[slot].line; },
        [slot](C& c, const Ref<LineRenderer>& v) { c.slots[slot].line = v; });
    t.property(
        "pointA" + suffix, [slot](const C& c) { return c.slots[slot].a; },
        [slot](C& c, const Ref<SceneObject>& v) { c.slots[slot].a = v; });
    t.property(
        "pointB" + suffix, [slot](const C& c) { return c.slots[slot].b; },
        [slot](C& c, const Ref<SceneObject>& v) { c.slots[slot].b = v; });
    t.property(
        "allPos" + suffix, [slot](const C& c) { return c.slots[slot].pos; },
        [slot](C& c, const std::vector<Vec3>& v) { c.slots[slot].pos = v; });
  }
}

}  // namespace

void DrawLineFleche::update() {
  // Redrawn every frame because the end points move with the geometry during a drag.
  for (int i = 0; i < kSlots; ++i) drawSlot(slots[i]);
}

void DrawLineFleche::ShowFleche() { spheres(allSphere, true); }

void DrawLineFleche::HideFleche() { spheres(allSphere, false); }

void DrawLineFleche::reflect(TypeBuilder<DrawLineFleche>& t) {
  reflectSlots(t, kSlots);
  t.field("allSphere", &DrawLineFleche::allSphere)
      .op("ShowFleche", &DrawLineFleche::ShowFleche)
      .op("HideFleche", &DrawLineFleche::HideFleche);
}

void DrawLineBanc::update() {
  // Same drawing as DrawLineFleche, with this class's own number of slots.
  for (auto& s : slots) drawSlot(s);
}

void DrawLineBanc::ShowFleche() { spheres(allSphere, true); }

void DrawLineBanc::HideFleche() { spheres(allSphere, false); }

void DrawLineBanc::reflect(TypeBuilder<DrawLineBanc>& t) {
  reflectSlots(t, kSlots);
  t.field("allSphere", &DrawLineBanc::allSphere)
      .op("ShowFleche", &DrawLineBanc::ShowFleche)
      .op("HideFleche", &DrawLineBanc::HideFleche);
}

// ---------------------------------------------------------------- handles and grilles

namespace {
// Without a renderer or a material the call has no effect, which covers a release that arrives
// before any press has filled render.
void tintHandle(const Ref<Renderer>& r, Color c) {
  if (Renderer* renderer = r.get()) {
    if (auto m = renderer->material()) m->color = c;
  }
}
}  // namespace

// Without a renderer set, the handle's own.
void FlecheTouch::onPointerDown() {
  // The renderer found is stored, so the release and exit handlers restore the same one.
  if (!render.get()) render = getComponent<Renderer>();
  tintHandle(render, Color::red());
}

// The resting colour is the colorWhite field, not the colour the material had before the press.
void FlecheTouch::onPointerUp() { tintHandle(render, colorWhite); }

// A finger that slides off the handle restores the colour too, without waiting for the release.
void FlecheTouch::onPointerExit() { tintHandle(render, colorWhite); }

void FlecheTouch::reflect(TypeBuilder<FlecheTouch>& t) {
  t.field("render", &FlecheTouch::render).field("colorWhite", &FlecheTouch::colorWhite);
}

void GrillePosition::update() {
  // With banc set, this component leaves the grille's position alone.
  if (banc || !pointRefA.get() || !pointRefB.get()) return;
  distanceMiddle = glm::distance(pointRefA->localPosition(), pointRefB->localPosition());
  Vec3 p = object().localPosition();
  // Half the distance centres the grille along z when the span starts at the parent's origin:
  // points 0.6 apart put it at 0.3. x and y are kept, so other code may set them.
  p.z = distanceMiddle * 0.5f;
  object().setLocalPosition(p);
}

void GrillePosition::reflect(TypeBuilder<GrillePosition>& t) {
  t.field("pointRefA", &GrillePosition::pointRefA)
      .field("pointRefB", &GrillePosition::pointRefB)
      .field("banc", &GrillePosition::banc)
      .field("distanceMiddle", &GrillePosition::distanceMiddle);
}

void GrillePositionBanc::update() {
  if (!pointRefA.get() || !pointRefB.get()) return;
  distanceMiddle = glm::distance(pointRefA->localPosition(), pointRefB->localPosition());
  Vec3 p = object().localPosition();
  // Here the span runs along negative y: points 0.4 apart put the grille at -0.2, with x and z
  // unchanged.
  p.y = -distanceMiddle * 0.5f;
  object().setLocalPosition(p);
}

void GrillePositionBanc::reflect(TypeBuilder<GrillePositionBanc>& t) {
  t.field("pointRefA", &GrillePositionBanc::pointRefA)
      .field("pointRefB", &GrillePositionBanc::pointRefB)
      .field("distanceMiddle", &GrillePositionBanc::distanceMiddle);
}

}  // namespace dolvik::app
