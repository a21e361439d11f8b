#pragma once
// What the surround's and the room's editors do to their control points: reparent them as a
// group, save and restore their local positions, set or move one coordinate, tint a handle.
// A node that is gone is skipped.

#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/scene/scene_object.hpp"

namespace dolvik {
class Renderer;
}

namespace dolvik::app::surround {

using Nodes = std::vector<Ref<SceneObject>>;

void parentAll(const Nodes& nodes, SceneObject* parent);   // keeping their world poses
void saveAll(const Nodes& nodes, std::vector<Vec3>& out);  // a gone node saves (0, 0, 0)
void restoreAll(const Nodes& nodes, const std::vector<Vec3>& saved);
[[nodiscard]] Vec3 localOf(const Ref<SceneObject>& node);
// One local coordinate (0 x, 1 y, 2 z), the two others kept.
void setCoordinate(const Ref<SceneObject>& node, int axis, float value);
void moveCoordinate(const Ref<SceneObject>& node, int axis, float delta);
void tint(Renderer* r, Color c);  // the renderer's own material

}  // namespace dolvik::app::surround
