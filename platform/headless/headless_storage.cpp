#include "platform/headless/headless_services.hpp"

namespace dolvik {

void installHeadlessStorage(Engine& /*engine*/, const HeadlessPlatform::Options& /*options*/) {}

}  // namespace dolvik
