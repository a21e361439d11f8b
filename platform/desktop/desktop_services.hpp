#pragma once
// The services of the Linux desktop app that Linux has a real backend for: preferences in
// SQLite, the credential file, settings from the user's configuration folder, HTTP and FTP
// through libcurl, the gallery in the pictures folder, the desktop URL opener, file access,
// system facts, the text table, and the images of the asset folder.
//
// What Linux has no counterpart of yet (native dialogs, share sheets, the picker, Wi-Fi,
// runtime permissions, the camera tracker and speech) the app takes from the headless
// stand-ins until it has a window, a camera and a microphone: installed first, so that the
// real backends here take the places they have.

#include <filesystem>

#include "platform/services/settings.hpp"

namespace dolvik {

class Engine;

struct DesktopServiceOptions {
  std::filesystem::path assetsDir;  // StreamingAssets/ inside it is the streaming-assets folder
  std::filesystem::path dataDir;    // the persistent data folder: preferences, credentials, files
  // Where the gallery writes; empty: the user's pictures folder.
  std::filesystem::path picturesDir;
  Settings::Environment environment;  // empty: the process environment
};

// Throws (with the file named) when the settings file or a store cannot be read.
void installDesktopServices(Engine& engine, const DesktopServiceOptions& options);

}  // namespace dolvik
