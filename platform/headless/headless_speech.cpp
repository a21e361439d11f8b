#include "platform/headless/headless_services.hpp"

namespace dolvik {

void installHeadlessSpeech(Engine& /*engine*/, const HeadlessPlatform::Options& /*options*/) {}

}  // namespace dolvik
