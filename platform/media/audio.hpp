#pragma once
// Sound playback state (stub).

namespace dolvik {
class Engine;

class Audio {
 public:
  explicit Audio(Engine& engine) : engine_(engine) {}
  void update() {}

 private:
  Engine& engine_;
};
}  // namespace dolvik
