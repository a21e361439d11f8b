#include "platform/headless/headless_services.hpp"

namespace dolvik {

void installHeadlessHttp(Engine& /*engine*/, const HeadlessPlatform::Options& /*options*/) {}

}  // namespace dolvik
