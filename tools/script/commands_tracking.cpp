#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

void installTrackingCommands(Session& /*session*/) {}

}  // namespace dolvik::script
