#pragma once
// The mode banner: a short animated text telling the user which mode was entered, that a
// photo was saved or that the model is being edited. A scene-wide singleton; the catalogue
// browser and the photo controller call it through `singleton`.
//
// The banner is the scene object of `anim`: each message shows it and plays its clip
// "messageUserMode", and it hides again when the clip ends (or on Hide()).

#include <string>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {
class Animation;
class Text;
}  // namespace dolvik

namespace dolvik::app {

class MessageUserMode : public Component {
 public:
  struct Statics {
    Ref<MessageUserMode> singleton;
  };

  static constexpr const char* kClip = "messageUserMode";
  static constexpr const char* kShowroom = "SHOWROOM";  // the 3D view's banner, in every language
  // A name the view-mode controller may be given besides its view modes: the comparison's banner.
  static constexpr const char* kComparateur = "comparateur";

  std::string nameModestring;  // the text of the last DisplayMode()
  Ref<Text> nameModeText;
  Ref<Animation> anim;

  void awake() override;
  void lateUpdate() override;

  void DisplayMode();
  void SaveAlbum();
  void DisplayComparateur();
  void EditMode();
  void ChangeNameMode(const std::string& name);
  void Hide();

  static void reflect(TypeBuilder<MessageUserMode>& t);

 private:
  [[nodiscard]] std::string localized(const char* key) const;
  void write(const std::string& text);
  void play();
  [[nodiscard]] SceneObject& banner() const;
  bool playing_ = false;  // the clip was started and has not been seen ending yet
};

}  // namespace dolvik::app
