#pragma once
// The scenario commands, checks and states of the platform services, by kind, each in its
// own file. They drive the headless services a session's platform installed.

namespace dolvik::script {

class Session;

void installServiceCommands(Session& session);

void installStorageCommands(Session& session);  // system language/platform/model/datapath, pref, setting, pref.KEY
void installHttpCommands(Session& session);     // http ..., expect http ..., http:"PATH"
void installFtpCommands(Session& session);      // ftp fail, expect upload ..., upload.*
void installDeviceCommands(
    Session& session);  // dialog, picker, system wifi/gallery/..., expect dialog/toast/url/gallery/share
void installTrackingCommands(Session& session);  // ar, system torch/autofocus/marker-tracker, ar.*, device.torch/...
void installSpeechCommands(Session& session);    // speech, system speech/microphone-permission
void installTextCommands(Session& session);      // app.language, text:"KEY"

}  // namespace dolvik::script
