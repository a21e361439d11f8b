/*
 * Registers the app's types, builds an engine on them and runs one frame with one active object.
 */
#include <gtest/gtest.h>

#include "app/app_types.hpp"
#include "platform/engine/engine.hpp"
#include "platform/reflection/type_info.hpp"

TEST(Smoke, EngineRuns) {
  dolvik::TypeRegistry reg;
  dolvik::app::registerAllTypes(reg);
  dolvik::Engine e(reg, {});
  auto* o = e.createObject("A");
  e.frame(1.0 / 60);
  EXPECT_TRUE(o->activeInHierarchy());
}
