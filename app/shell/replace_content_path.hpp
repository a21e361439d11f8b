#pragma once
// The first scene's extraction of the marker dataset. An Android app that runs from an
// expansion file cannot hand the tracking SDK a plain path into its streaming assets, so the
// dataset pair is copied to the persistent data folder first. The same component moves on to
// the intro menu (StartApp).

#include <string>
#include <vector>

#include "platform/reflection/traits.hpp"
#include "platform/scene/component.hpp"

namespace dolvik::app {

class ReplaceContentPath : public Component {
 public:
  std::string nextScene = "01MenuIntro";
  std::vector<std::string> paths;  // relative to the streaming-assets folder
  bool obbisok = false;            // the extraction has been started in this run
  bool replacefiles = false;       // extract even over a file that exists
  std::string dpack;               // the last status message
  bool loading = false;            // the next scene has been requested

  void update() override;

  void StartApp();
  // Every entry of `paths`, each one to its end before the next.
  Task CheckSetUp();
  // One file from the streaming assets to the same relative path in the persistent data.
  Task PullStreamingAssetFromObb(std::string path);

  static void reflect(TypeBuilder<ReplaceContentPath>& t);

 private:
  void report(std::string message);
};

}  // namespace dolvik::app
