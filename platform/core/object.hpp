#pragma once
// Identity and liveness shared by scene objects, components and assets.
//
// A destroyed object must read as "absent" everywhere it is still referenced (fields of other
// components, tasks, scripts), so references are weak handles that test a shared lifeline.

#include <cassert>
#include <memory>
#include <type_traits>

namespace dolvik {

struct Lifeline {
  bool alive = true;
};

class Object {
 public:
  Object() : life_(std::make_shared<Lifeline>()) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }

  [[nodiscard]] bool alive() const { return life_->alive; }
  [[nodiscard]] const std::shared_ptr<Lifeline>& lifeline() const { return life_; }

 protected:
  // Called when destruction begins, so that every reference reads empty from then on.
  void markDead() { life_->alive = false; }

 private:
  std::shared_ptr<Lifeline> life_;
};

// Weak reference to an Object subclass: empty once the target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Ref(T* p) : p_(p) {     // NOLINT(google-explicit-constructor)
    if (p_) life_ = p_->lifeline();
  }
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) : Ref(o.get()) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] T* get() const { return (life_ && life_->alive) ? p_ : nullptr; }
  T* operator->() const {
    T* p = get();
    assert(p && "dereferencing an empty Ref");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }

  void reset() {
    p_ = nullptr;
    life_.reset();
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  T* p_ = nullptr;
  std::shared_ptr<Lifeline> life_;
};

}  // namespace dolvik
