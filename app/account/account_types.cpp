/*
 * Registers the account components with the type registry in one call, each under a text name
 * equal to its class name.
 */
#include "app/account/account_manager_sorbanel.hpp"
#include "app/account/ftp_client.hpp"
#include "app/account/quick_check.hpp"
#include "platform/reflection/traits.hpp"

namespace dolvik::app {

void registerAccountTypes(TypeRegistry& reg) {
  registerComponent<AccountManagerSorbanel>(reg, "AccountManagerSorbanel");
  registerComponent<QuickCheck>(reg, "QuickCheck");
  registerComponent<FTPClient>(reg, "FTPClient");
}

}  // namespace dolvik::app
