#include "platform/headless/headless_services.hpp"

namespace dolvik {

void installHeadlessDevice(Engine& /*engine*/, const HeadlessPlatform::Options& /*options*/) {}

}  // namespace dolvik
