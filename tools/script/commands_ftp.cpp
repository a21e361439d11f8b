#include "tools/script/runner.hpp"
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

void installFtpCommands(Session& /*session*/) {}

}  // namespace dolvik::script
