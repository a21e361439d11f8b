/*
 * Fits a headless engine with its platform services by calling one installer per kind, all given
 * the same engine and options.
 */
#include "platform/headless/headless_services.hpp"

namespace dolvik {

void installHeadlessServices(Engine& engine, const HeadlessPlatform::Options& options) {
  installHeadlessStorage(engine, options);
  installHeadlessHttp(engine, options);
  installHeadlessFtp(engine, options);
  installHeadlessDevice(engine, options);
  installHeadlessTracking(engine, options);
  installHeadlessSpeech(engine, options);
  installHeadlessText(engine, options);
}

}  // namespace dolvik
