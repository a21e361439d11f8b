#pragma once
// The deterministic stand-ins for every platform service, installed on a headless platform's
// engine. Each is provided under its interface and under its own type, so that a script or
// a test can drive it (queue a server reply, press a dialog button, report a marker).

#include "platform/headless/headless_platform.hpp"

namespace dolvik {

class Engine;

void installHeadlessServices(Engine& engine, const HeadlessPlatform::Options& options);

// By kind, each in its own file.
void installHeadlessStorage(
    Engine& engine,
    const HeadlessPlatform::Options& options);  // preferences, credentials, settings, system info, files
void installHeadlessHttp(Engine& engine, const HeadlessPlatform::Options& options);
void installHeadlessFtp(Engine& engine, const HeadlessPlatform::Options& options);
void installHeadlessDevice(
    Engine& engine,
    const HeadlessPlatform::Options& options);  // gallery, dialogs, shares, picker, URL opener, Wi-Fi, permissions
void installHeadlessTracking(Engine& engine, const HeadlessPlatform::Options& options);
void installHeadlessSpeech(Engine& engine, const HeadlessPlatform::Options& options);
void installHeadlessText(Engine& engine,
                         const HeadlessPlatform::Options& options);  // the text lookup over the assets' text table

}  // namespace dolvik
