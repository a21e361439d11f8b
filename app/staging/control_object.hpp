#pragma once
// The manipulation component on the root of every placed model.
// Placeholder: stands in until object manipulation and the surround toggles are built.

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class ControlObject : public Component {
 public:
  void ResetPosition() {}
  void ChangeScaleForGyroView() {}
  void ShowFoyerWallNow() {}
  void ShowWallFoyer(bool /*active*/) {}
  void ShowBanc(bool /*active*/) {}
  void ShowBancDroite() {}
  void ShowBancGauche() {}
  void Show2Banc() {}
  void CacherBanc() {}

  static void reflect(TypeBuilder<ControlObject>& t) {
    t.op("ResetPosition", &ControlObject::ResetPosition)
        .op("ChangeScaleForGyroView", &ControlObject::ChangeScaleForGyroView)
        .op("ShowFoyerWallNow", &ControlObject::ShowFoyerWallNow)
        .op("ShowWallFoyer", &ControlObject::ShowWallFoyer)
        .op("ShowBanc", &ControlObject::ShowBanc)
        .op("ShowBancDroite", &ControlObject::ShowBancDroite)
        .op("ShowBancGauche", &ControlObject::ShowBancGauche)
        .op("Show2Banc", &ControlObject::Show2Banc)
        .op("CacherBanc", &ControlObject::CacherBanc);
  }
};

}  // namespace dolvik::app
