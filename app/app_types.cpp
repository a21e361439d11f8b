/*
 * Fills a type registry by calling one registration function for each area of the app, each
 * declared here and named with the folder it belongs to.
 */
#include "app/app_types.hpp"

#include "platform/platform_types.hpp"

namespace dolvik::app {

void registerShellTypes(TypeRegistry& reg);      // app/shell
void registerAccountTypes(TypeRegistry& reg);    // app/account
void registerCatalogueTypes(TypeRegistry& reg);  // app/catalogue
void registerStagingTypes(TypeRegistry& reg);    // app/staging
void registerSurroundTypes(TypeRegistry& reg);   // app/surround
void registerHouseTypes(TypeRegistry& reg);      // app/house
void registerPhotoTypes(TypeRegistry& reg);      // app/photo
void registerVoiceTypes(TypeRegistry& reg);      // app/voice

void registerAppTypes(TypeRegistry& reg) {
  registerShellTypes(reg);
  registerAccountTypes(reg);
  registerCatalogueTypes(reg);
  registerSurroundTypes(reg);
  registerHouseTypes(reg);
  registerStagingTypes(reg);
  registerPhotoTypes(reg);
  registerVoiceTypes(reg);
}

// The engine's types go in first, then the app's, into the same registry; registerAppTypes alone
// adds none of the engine's.
void registerAllTypes(TypeRegistry& reg) {
  registerPlatformTypes(reg);
  registerAppTypes(reg);
}

}  // namespace dolvik::app
