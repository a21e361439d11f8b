#pragma once
// Materials as a backend draws them (MaterialState, render_frame.hpp), and the cache that
// keeps each material's state from frame to frame.
//
// The shader name decides how a material is drawn (case does not matter): a name with
// "Skybox/" is a sky, "Unlit" or "Particles/" unlit; "Additive" adds unlit light, "Cutout"
// tests alpha, and otherwise "Transparent", "Glass" or "Fade" blends by alpha. A name with
// none of these follows its "_Mode" float as standard shaders number their modes (1 cuts
// out, 2 and 3 blend). "_Cull" 0 draws both sides.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/render_frame.hpp"

namespace dolvik {

class Material;

[[nodiscard]] MaterialState materialStateOf(const Material& material);

// What a missing material draws with: plain magenta, unlit, so that the gap shows.
[[nodiscard]] MaterialState missingMaterialState();

class MaterialCache {
 public:
  // The material's state as it is now. It is converted again, with a new revision, only when
  // its shader, a property or one of its textures changed since the last call; within one
  // frame (between two beginFrame calls) a material is compared at most once.
  const MaterialState& stateOf(const std::shared_ptr<Material>& material);
  // Starts a frame; drops now and then the states of materials that are gone.
  void beginFrame();
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  struct TextureStamp {
    std::uint64_t id = 0;
    std::uint64_t revision = 0;
    friend bool operator==(const TextureStamp&, const TextureStamp&) = default;
  };
  // The material's values when its state was made.
  struct Snapshot {
    std::string shader;
    Color color;
    std::map<std::string, float> floats;
    std::map<std::string, Color> colors;
    std::map<std::string, Vec4> vectors;
    std::vector<std::pair<std::string, TextureStamp>> textures;
    std::map<std::string, Vec2> scales;
    std::map<std::string, Vec2> offsets;
  };
  struct Entry {
    std::weak_ptr<Material> material;
    Snapshot snapshot;
    MaterialState state;
    std::uint64_t checked = 0;  // the frame it was last compared in
  };

  static bool matches(const Snapshot& s, const Material& m);
  static Snapshot snapshotOf(const Material& m);

  std::unordered_map<const Material*, std::unique_ptr<Entry>> entries_;
  std::uint64_t frame_ = 1;
};

}  // namespace dolvik
