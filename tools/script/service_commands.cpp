/*
 * Equips one session with the platform services' script vocabulary by handing it to seven
 * installers in turn.
 */
#include "tools/script/service_commands.hpp"

namespace dolvik::script {

void installServiceCommands(Session& session) {
  installStorageCommands(session);
  installHttpCommands(session);
  installFtpCommands(session);
  installDeviceCommands(session);
  installTrackingCommands(session);
  installSpeechCommands(session);
  installTextCommands(session);
}

}  // namespace dolvik::script
