#include "platform/headless/headless_services.hpp"

namespace dolvik {

void installHeadlessFtp(Engine& /*engine*/, const HeadlessPlatform::Options& /*options*/) {}

}  // namespace dolvik
