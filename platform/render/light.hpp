#pragma once
// Lights and reflection probes in the scene.

#include <cstdint>
#include <memory>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class Cubemap;

enum class LightType { Directional, Point, Spot };

template <>
struct EnumNames<LightType> {
  static constexpr std::array<std::string_view, 3> names{"directional", "point", "spot"};
};

enum class LightShadows { None, Hard, Soft };

template <>
struct EnumNames<LightShadows> {
  static constexpr std::array<std::string_view, 3> names{"none", "hard", "soft"};
};

class Light : public Component {
 public:
  LightType type = LightType::Point;
  Color color = Color::white();
  float intensity = 1.0f;
  float range = 10.0f;      // metres, point and spot lights
  float spotAngle = 30.0f;  // degrees, full cone
  std::int32_t cullingMask = -1;
  LightShadows shadows = LightShadows::None;  // cast onto the renderers that receive shadows

  [[nodiscard]] bool lightsLayer(int layer) const { return (cullingMask & (1 << layer)) != 0; }

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<Light>& t);
};

enum class ReflectionProbeMode { Baked, Realtime, Custom };

template <>
struct EnumNames<ReflectionProbeMode> {
  static constexpr std::array<std::string_view, 3> names{"baked", "realtime", "custom"};
};

// Captures the surroundings into a cubemap for nearby reflective materials. A realtime probe
// is refreshed when asked (RenderProbe), never behind the app's back.
class ReflectionProbe : public Component {
 public:
  ReflectionProbeMode mode = ReflectionProbeMode::Baked;
  float intensity = 1.0f;
  std::shared_ptr<Cubemap> customBakedTexture;  // what a custom probe reflects
  int resolution = 128;                         // face size of the captured cubemap
  Vec3 size{10, 10, 10};                        // box of influence, metres
  std::uint64_t renders = 0;                    // captures so far
  // What the captures go into: made by the first one, `resolution` pixels a face.
  std::shared_ptr<Cubemap> captured;

  // What it reflects: a custom probe its custom texture, the others their captures (none
  // before the first).
  [[nodiscard]] std::shared_ptr<Cubemap> texture() const;

  // Asks for one capture now.
  bool renderProbe();

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<ReflectionProbe>& t);
};

}  // namespace dolvik
