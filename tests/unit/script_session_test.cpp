#include "support/script_session.hpp"

#include <gtest/gtest.h>

namespace dolvik {
namespace {

TEST(ScriptSession, RunsLinesAndReportsFailuresWithTheirLine) {
  auto ok = test::runScript({"start Stage", "expect object:\"Spawn\".localScale.x == 5"});
  EXPECT_TRUE(ok.passed) << ok.output;
  auto bad = test::runScript({"start Stage", "frames 1", "expect object:\"Spawn\".localScale.x == 4"});
  EXPECT_FALSE(bad.passed);
  EXPECT_NE(bad.output.find("test.scenario:3: expected object:\"Spawn\".localScale.x == 4, found 5"), std::string::npos)
      << bad.output;
}

}  // namespace
}  // namespace dolvik
