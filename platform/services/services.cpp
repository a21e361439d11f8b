/*
 * Names service interfaces for diagnostics and gives the header's lookup templates their access to
 * Engine, which is only forward-declared there.
 */
#include "platform/services/services.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/engine/engine.hpp"

namespace dolvik {

std::string serviceName(const std::type_info& service) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it fails,
  // the raw type name is used.
  const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(service.name(), nullptr, nullptr, &status),
                                                         std::free);
  std::string name = status == 0 && demangled ? demangled.get() : service.name();
  // Without its namespaces: the interfaces are named by kind.
  if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

namespace detail {

Services& servicesOf(Engine& engine) { return engine.services(); }

void reportMissingService(Engine& engine, const std::type_info& service) {
  // noteMissing() returns true only for the first insertion of a type, so repeated lookups add no
  // further diagnostics.
  if (!engine.services().noteMissing(std::type_index(service))) return;
  engine.diagnose("missing platform service " + serviceName(service));
}

}  // namespace detail

}  // namespace dolvik
