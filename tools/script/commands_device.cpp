#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

void installDeviceCommands(Session& /*session*/) {}

}  // namespace dolvik::script
