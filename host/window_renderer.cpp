#include "host/window_renderer.hpp"

#include <ostream>

namespace dolvik::host {

bool installWindowRenderer(Engine& /*engine*/, GlWindow& /*window*/, std::ostream& log) {
  log << "dolvik: no renderer yet: the window shows the frame's clear colour\n";
  return false;
}

}  // namespace dolvik::host
