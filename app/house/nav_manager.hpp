#pragma once
// Switches the viewpoint rigs of the house tour.
// Placeholder: stands in until the house and showroom modes are built.

#include <string>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class NavManager : public Component {
 public:
  void NavChangeFor(const std::string& /*cam*/) {}

  static void reflect(TypeBuilder<NavManager>& t) { t.op("NavChangeFor", &NavManager::NavChangeFor); }
};

}  // namespace dolvik::app
