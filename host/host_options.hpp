#pragma once
// The command line of `dolvik`, the app in a window.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/settings.hpp"

namespace dolvik::host {

struct HostOptions {
  int width = 540;  // the window, in portrait unless --landscape
  int height = 960;
  std::filesystem::path assetsDir;
  std::filesystem::path dataDir;      // empty: the user's data folder (XDG)
  std::filesystem::path picturesDir;  // empty: the user's pictures folder
  std::string camera;                 // empty: the first webcam
  std::optional<std::filesystem::path> screenshot;
  double screenshotAfter = 1.0;  // seconds of app time
  std::optional<std::filesystem::path> script;
  std::optional<std::filesystem::path> pick;  // the picture the image picker answers with
  bool vsync = true;
};

constexpr const char* kHostUsage =
    "usage: dolvik [--size W H] [--landscape] [--assets DIR] [--data DIR] [--pictures DIR]\n"
    "              [--camera FILE|DEVICE] [--screenshot FILE [--after SECONDS]] [--script FILE]\n"
    "              [--pick FILE] [--no-vsync]\n";

// Reads the arguments after the program's name over `options` (which holds the defaults).
// False, with what is wrong in `error`, for a bad command line; `help` is set for --help.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error, bool& help);

// The app's data folder: $XDG_DATA_HOME/dolvik, else ~/.local/share/dolvik; empty when
// neither is known.
std::filesystem::path defaultDataDir(const Settings::Environment& environment);

}  // namespace dolvik::host
