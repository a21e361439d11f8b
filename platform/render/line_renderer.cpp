/*
 * Keeps the points of a line and checks access to them, while registration with Graphics follows
 * the component's enabled state. Indexed reads and writes share one range check, so the point
 * count has to be set before points are placed.
 */
#include "platform/render/line_renderer.hpp"

#include <algorithm>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/render/graphics.hpp"

namespace dolvik {

namespace {

// With 3 points, 0 to 2 pass while -1 and 3 throw; an empty line refuses every index.
std::size_t checkedIndex(int index, std::size_t count) {
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    throw ValueError("point " + std::to_string(index) + " of a line of " + std::to_string(count) + " points");
  }
  return static_cast<std::size_t>(index);
}

}  // namespace

// Clamping must precede the cast, since -1 as a size_t would ask for an enormous vector.
void LineRenderer::setPositionCount(int n) { positions.resize(static_cast<std::size_t>(std::max(n, 0)), Vec3{0}); }

void LineRenderer::setPosition(int index, Vec3 p) { positions[checkedIndex(index, positions.size())] = p; }

Vec3 LineRenderer::getPosition(int index) const { return positions[checkedIndex(index, positions.size())]; }

void LineRenderer::onEnable() { engine().graphics().addLine(*this); }
void LineRenderer::onDisable() { engine().graphics().removeLine(*this); }

void LineRenderer::reflect(TypeBuilder<LineRenderer>& t) {
  t.field("positions", &LineRenderer::positions)
      .field("loop", &LineRenderer::loop)
      .field("width", &LineRenderer::width)
      .field("color", &LineRenderer::color)
      .property("positionCount", &LineRenderer::positionCount, &LineRenderer::setPositionCount)
      .op("SetPosition", &LineRenderer::setPosition)
      .op("GetPosition", &LineRenderer::getPosition);
}

}  // namespace dolvik
