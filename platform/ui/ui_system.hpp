#pragma once
// UI event handling (stub).

namespace dolvik {
class Engine;

class UISystem {
 public:
  explicit UISystem(Engine& engine) : engine_(engine) {}
  void processInput() {}

 private:
  Engine& engine_;
};
}  // namespace dolvik
