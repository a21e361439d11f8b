/*
 * Enters the photo components in the type registry, each under a string equal to its class name,
 * so that code holding only the registry can find them by name.
 */
#include "app/photo/ecran_first_screen.hpp"
#include "app/photo/message_user_mode.hpp"
#include "app/photo/personnaliser_photo.hpp"
#include "app/photo/scene_manager_manipulation_photo.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerPhotoTypes(TypeRegistry& reg) {
  registerComponent<EcranFirstScreen>(reg, "EcranFirstScreen");
  registerComponent<PersonnaliserPhoto>(reg, "PersonnaliserPhoto");
  registerComponent<MessageUserMode>(reg, "MessageUserMode");
  registerComponent<SceneManagerManipulationPhoto>(reg, "SceneManagerManipulationPhoto");
}

}  // namespace dolvik::app
