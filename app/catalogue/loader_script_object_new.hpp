#pragma once
// The product loader, a scene-wide singleton: creates the placed model "models/<name>" under
// the spawn point 0.1 s after it is asked to, at the pose and scale of the model it replaces;
// removes it; resets its placement for the current view mode; and runs the typed and spoken
// model search (model_search.hpp), which hands the record found to the browser and the
// resolver.
//
// idle (canCreate) -> pending for 0.1 s after LoadProduct -> idle with the new model placed.
// A load asked for while one is pending is dropped.

#include <memory>
#include <string>
#include <string_view>

#include "app/staging/view_mode.hpp"
#include "platform/core/math.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"
#include "platform/tasks/task.hpp"

namespace dolvik {
class InputField;
class OrbitController;
class SceneTemplate;
}  // namespace dolvik

namespace dolvik::app {

class ButtonColor;
class ControlObject;
class InfoModels;
class MoveCamStep;

class LoaderScriptObjectNew : public Component {
 public:
  struct Statics {
    Ref<LoaderScriptObjectNew> singleton;
  };

  static constexpr const char* kModelsFolder = "models/";
  static constexpr const char* kVoiceSeparator = "/::/";
  static constexpr double kLoadDelay = 0.1;

  Ref<SceneObject> productLoaded;
  Ref<SceneObject> spawnProduct;
  ViewModeName camView;    // camera role at the last load
  std::string objectName;  // asset name of the pending load
  // Pose of the model last replaced or removed: world position, local Euler degrees, scale.
  Vec3 positionTmp{0};
  Vec3 rotationTmp{0};
  Vec3 scaleTmp{0};
  Ref<SceneObject> SolOmbre;  // the shadow plane that follows the model
  Ref<ButtonColor> buttonColor;
  Ref<SceneObject> firePrebab;  // the flame effect
  bool canCreate = true;
  bool peletModel = false;
  Ref<MoveCamStep> mocamStep;  // found in the scene when not set
  Ref<ControlObject> controlObject;
  Ref<InputField> inputFieldSearch;
  Ref<InfoModels> infoModels;  // found in the scene when not set
  std::string name;            // the current search pattern
  Ref<SceneObject> bandoInfoModel;
  Ref<OrbitController> orbitCam3D;  // the view-mode controller's when not set

  void awake() override;
  void start() override;

  // ---- Loading ----
  void LoadProduct(const std::string& prefabName);
  Task LoadProductOK();
  void DeleteContent();

  // ---- Placement ----
  void ResetPosition();
  void ResetPositionObject();
  void FitObject();

  // ---- Search ----
  void SearchModelInList();
  void SearchModel(const std::string& text);
  void SearchModel();
  void SearchModelByVoice(const std::string& result);
  [[nodiscard]] static std::string ReplaceAllWhiteSpaces(std::string_view str);

  static void reflect(TypeBuilder<LoaderScriptObjectNew>& t);

 private:
  [[nodiscard]] bool placed() const;
  // Takes the flame effect and the shadow plane back from the model, and remembers its pose.
  void detachFromModel();
  // Each looks its peer up in the scene the first time when the scene did not set it.
  InfoModels* catalogue();
  MoveCamStep* browser();
  OrbitController* orbit();
  void search(const std::string& pattern);

  std::shared_ptr<SceneTemplate> pendingTemplate_;
};

}  // namespace dolvik::app
