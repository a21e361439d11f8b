// What the GL renderer says when EGL cannot give it a context. CTest runs this with a broken
// EGL setup in the environment (EGL keeps its display per process, hence a program of its
// own) and the start of the line it expects in DOLVIK_EXPECT_GL_ERROR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/log.hpp"
#include "platform/gl/gl_render_backend.hpp"

namespace dolvik {
namespace {

TEST(GlUnavailable, TheFactoryNamesWhatIsMissingInOneLine) {
  const char* expected = std::getenv("DOLVIK_EXPECT_GL_ERROR");
  if (!expected) GTEST_SKIP() << "run by CTest, with a broken EGL setup and DOLVIK_EXPECT_GL_ERROR";
  LineLog log;
  GlRenderBackend::Created created = GlRenderBackend::createHeadless(log);
  EXPECT_EQ(created.backend, nullptr);
  EXPECT_EQ(created.error.rfind(expected, 0), 0u) << created.error;
  EXPECT_EQ(created.error.find('\n'), std::string::npos) << "one line";
  EXPECT_TRUE(log.lines().empty()) << "the caller decides what to log";
}

}  // namespace
}  // namespace dolvik
