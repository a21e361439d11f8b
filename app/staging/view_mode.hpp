#pragma once
// The view modes of the main scene, which double as camera roles: the marker view, the
// gyroscope view, the 3D view and the photo background. Scene files, scripts and other
// components know them by name ("camAR", "camGyro", "cam3D", "camPhoto").
//
// The controller's `camviewInfo` holds one of them as a ViewModeName. Scene data or a script may
// give it a name that is none of them (the banner has texts for "comparateur" and "showroom");
// such a name is kept as it was given and matches no view mode.
//
//   if (hub->viewMode() == ViewMode::cam3D) FitObject();

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/reflection/traits.hpp"

namespace dolvik::app {

enum class ViewMode { camAR, camGyro, cam3D, camPhoto };

}  // namespace dolvik::app

namespace dolvik {
template <>
struct EnumNames<app::ViewMode> {
  static constexpr std::array<std::string_view, 4> names{"camAR", "camGyro", "cam3D", "camPhoto"};
};
}  // namespace dolvik

namespace dolvik::app {

[[nodiscard]] constexpr std::string_view viewModeName(ViewMode mode) {
  return EnumNames<ViewMode>::names[static_cast<std::size_t>(mode)];
}

class ViewModeName {
 public:
  ViewModeName() = default;                     // no mode, an empty name
  ViewModeName(ViewMode mode) : mode_(mode) {}  // NOLINT(google-explicit-constructor)
  // The mode of that name, or the name alone when it is none of the modes.
  [[nodiscard]] static ViewModeName named(std::string name) {
    ViewModeName out;
    for (std::size_t i = 0; i < EnumNames<ViewMode>::names.size(); ++i) {
      if (EnumNames<ViewMode>::names[i] == name) {
        out.mode_ = static_cast<ViewMode>(i);
        return out;
      }
    }
    out.other_ = std::move(name);
    return out;
  }

  [[nodiscard]] std::optional<ViewMode> mode() const { return mode_; }
  [[nodiscard]] std::string name() const { return mode_ ? std::string(viewModeName(*mode_)) : other_; }

  friend bool operator==(const ViewModeName& a, ViewMode b) { return a.mode_ == b; }
  friend bool operator==(const ViewModeName& a, const ViewModeName& b) {
    return a.mode_ == b.mode_ && a.other_ == b.other_;
  }

 private:
  std::optional<ViewMode> mode_;
  std::string other_;  // the name given when it is none of the modes
};

}  // namespace dolvik::app

namespace dolvik {
template <>
struct TypeTraits<app::ViewModeName> {
  static std::string name() { return "view mode"; }
  static Value toValue(const app::ViewModeName& v, const TypeRegistry&) { return v.name(); }
  static void fromValue(const Value& v, app::ViewModeName& out, const TypeRegistry&) {
    out = app::ViewModeName::named(v.asString());
  }
  static void fromJson(const Json& j, app::ViewModeName& out, LoadContext&) {
    if (!j.is_string()) detail::jsonError("a view mode name", j);
    out = app::ViewModeName::named(j.get<std::string>());
  }
};
}  // namespace dolvik
