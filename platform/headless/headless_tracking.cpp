#include "platform/headless/headless_services.hpp"

namespace dolvik {

void installHeadlessTracking(Engine& /*engine*/, const HeadlessPlatform::Options& /*options*/) {}

}  // namespace dolvik
