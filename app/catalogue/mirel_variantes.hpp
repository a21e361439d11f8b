#pragma once
// The variant viewers of two Mirel models: the variants of one model are shown in place of one
// another, stepped through with next and back. The forwarders sit on the buttons of the
// placement screen, which cannot hold the viewer itself (it comes and goes with the model), and
// find it in the scene when first pressed.

#include <cstdint>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

// What both viewers do; each model has its own type so that its forwarders find the right one.
template <class Self>
class VariantViewer : public Component {
 public:
  std::vector<Ref<SceneObject>> listVariante;
  std::int32_t value = 0;

  void Next() {
    ++value;
    ChangeModel();
  }
  void Back() {
    --value;
    ChangeModel();
  }
  // Wraps `value` over the variants and shows that one alone.
  void ChangeModel() {
    const auto count = static_cast<std::int32_t>(listVariante.size());
    if (count == 0) return;
    if (value > count - 1) value = 0;
    if (value < 0) value = count - 1;
    for (const auto& v : listVariante) {
      if (SceneObject* o = v.get()) o->setActive(false);
    }
    if (SceneObject* shown = listVariante[static_cast<std::size_t>(value)].get()) shown->setActive(true);
  }

  static void reflect(TypeBuilder<Self>& t) {
    // The members are the base's: named with the derived type for the builder.
    t.template field<std::vector<Ref<SceneObject>>>("listVariante", &Self::listVariante)
        .template field<std::int32_t>("value", &Self::value)
        .opFn("Next", [](Self& self) { self.Next(); })
        .opFn("Back", [](Self& self) { self.Back(); })
        .opFn("ChangeModel", [](Self& self) { self.ChangeModel(); });
  }
};

class Mirel740Variantes : public VariantViewer<Mirel740Variantes> {};
class Mirel58Variantes : public VariantViewer<Mirel58Variantes> {};

// Forwards the buttons to the viewer of its kind, found on first use; once that viewer is gone
// (its model replaced), the next press looks again. Self keeps the viewer in its field.
template <class Self, class Viewer>
class VariantForwarder : public Component {
 public:
  void SendMessageNext() {
    if (Viewer* v = viewer()) v->Next();
  }
  void SendMessageBack() {
    if (Viewer* v = viewer()) v->Back();
  }

 protected:
  static void reflectForwarder(TypeBuilder<Self>& t) {
    t.opFn("SendMessageNext", [](Self& self) { self.SendMessageNext(); }).opFn("SendMessageBack", [](Self& self) {
      self.SendMessageBack();
    });
  }

 private:
  Viewer* viewer() {
    Ref<Viewer>& slot = static_cast<Self*>(this)->kept();
    if (!slot) {
      Viewer* found = engine().template findObjectOfType<Viewer>();
      slot = found ? found : engine().template findObjectOfType<Viewer>(true);
    }
    return slot.get();
  }
};

class Mirel740VariantesSend : public VariantForwarder<Mirel740VariantesSend, Mirel740Variantes> {
 public:
  Ref<Mirel740Variantes> mirel740Variantes;

  Ref<Mirel740Variantes>& kept() { return mirel740Variantes; }
  static void reflect(TypeBuilder<Mirel740VariantesSend>& t) {
    t.field("mirel740Variantes", &Mirel740VariantesSend::mirel740Variantes);
    reflectForwarder(t);
  }
};

class Mirel58VariantesSend : public VariantForwarder<Mirel58VariantesSend, Mirel58Variantes> {
 public:
  Ref<Mirel58Variantes> mirel58Variantes;

  Ref<Mirel58Variantes>& kept() { return mirel58Variantes; }
  static void reflect(TypeBuilder<Mirel58VariantesSend>& t) {
    t.field("mirel58Variantes", &Mirel58VariantesSend::mirel58Variantes);
    reflectForwarder(t);
  }
};

}  // namespace dolvik::app
