#pragma once
// Named tweens (stub).

namespace dolvik {
class Engine;

class Tweens {
 public:
  explicit Tweens(Engine& engine) : engine_(engine) {}
  void update() {}

 private:
  Engine& engine_;
};
}  // namespace dolvik
