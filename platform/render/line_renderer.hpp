#pragma once
// A polyline through points in world space, drawn with a constant width in screen pixels
// (the surround editor's dimension lines). It draws while enabled on an active object,
// seen by the cameras whose culling mask holds its object's layer.

#include <vector>

#include "platform/core/math.hpp"
#include "platform/reflection/builder_fwd.hpp"
#include "platform/scene/component.hpp"

namespace dolvik {

class LineRenderer : public Component {
 public:
  std::vector<Vec3> positions;  // world space
  bool loop = false;            // the last point joins the first
  float width = 2.0f;           // pixels
  Color color = Color::white();

  [[nodiscard]] int positionCount() const { return static_cast<int>(positions.size()); }
  // New points are at the origin; fewer drops the last ones. Negative counts as 0.
  void setPositionCount(int n);
  // Throws ValueError for an index outside the points.
  void setPosition(int index, Vec3 p);
  [[nodiscard]] Vec3 getPosition(int index) const;

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<LineRenderer>& t);
};

}  // namespace dolvik
