#pragma once
// Scene files and templates.
//
// A scene file assets/scenes/<name>.json:
//   {
//     "render": { "reflectionIntensity": 1, "skybox": {"asset": "materials/Sky"}, ... },
//     "objects": [ NODE, ... ]
//   }
// A NODE is one scene object:
//   {
//     "name": "Main Camera", "tag": "MainCamera", "layer": 0, "active": true,
//     "position": [0, 1, -10],          local position, metres
//     "rotation": [0, 0, 0],            local Euler degrees (z, then x, then y), or [x, y, z, w]
//     "scale": [1, 1, 1],
//     "components": [
//       { "type": "Camera", "enabled": true, "fields": { "fieldOfView": 50, "clearFlags": "solid" } },
//       { "type": "SceneManagerCatalogueAR",
//         "fields": { "World": {"ref": "World"}, "cameraAR": {"ref": "AR Camera:Camera"},
//                     "camviewInfo": "cam3D" } }
//     ],
//     "children": [ NODE, ... ]
//   }
// or an instance of a template, with optional overrides of the keys above:
//   { "template": "models/t480", "name": "Preview", "position": [0, 0, 2] }
// A template file (assets/<path>.json) is one NODE.
//
// References: {"ref": "A/B/C"} names an object by the names from a root of the same scene
// (in a template: from the template's root, "." being the root itself); "A/B:Camera" names
// the first component of that type on it. {"asset": "path"} names an asset. Lists are JSON
// arrays; vectors [x, y, z]; colours [r, g, b, a] or "#RRGGBBAA"; enumerations by name.
// Any error in the data (unknown type or field, wrong value, missing reference) fails the load
// with the file, the object path, the component and the field.

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dolvik {

class Engine;
class Scene;
class SceneObject;
class SceneTemplate;

class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SceneLoader {
 public:
  explicit SceneLoader(Engine& engine) : engine_(engine) {}

  // The parsed file of a scene (cached). Throws SceneError.
  const nlohmann::json& sceneData(const std::string& sceneName);
  // Builds the scene's objects, assigns their fields and activates them; an active scene also
  // takes its render settings. Throws SceneError.
  void populate(Scene& scene, const nlohmann::json& data, bool applyRenderSettings);
  // Builds a template's objects under the parent (or as a root of the scene). Throws SceneError.
  SceneObject* instantiate(const SceneTemplate& tmpl, SceneObject* parent, Scene& scene);

 private:
  struct Build;
  Engine& engine_;
  std::unordered_map<std::string, nlohmann::json> cache_;
};

}  // namespace dolvik
