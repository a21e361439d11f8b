/*
 * Puts the event, the owner's object name and the exception text into one engine diagnostic.
 */
#include "platform/services/component_callbacks.hpp"

#include "platform/engine/engine.hpp"

namespace dolvik {

void reportCallbackError(Component& owner, std::string_view what, const char* error) {
  owner.engine().diagnose(std::string(what) + " callback of \"" + owner.object().name() + "\" threw: " + error);
}

}  // namespace dolvik
