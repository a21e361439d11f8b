#pragma once
// The system's dialogs and toasts, drawn over the app as a phone draws its own. The app asks
// the dialog service, whose stack (HeadlessDialogs) scripts can also answer; this shows the
// top dialog as a card on a dimmed screen and each toast in turn near the bottom. While a
// dialog shows it takes every touch: a tap on its button presses it, a tap outside the card
// or the back key dismisses it.
//
// The host adds the overlay's canvas to each frame the renderer draws (OverlayRenderBackend),
// so that screenshots show what the user sees.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/render/render_backend.hpp"
#include "platform/render/render_frame.hpp"

namespace dolvik {
class HeadlessDialogs;
}

namespace dolvik::host {

class DialogOverlay {
 public:
  // How long a toast shows, as Android's short and long toasts.
  static constexpr double kShortToastSeconds = 2.0;
  static constexpr double kLongToastSeconds = 3.5;

  explicit DialogOverlay(HeadlessDialogs& dialogs) : dialogs_(dialogs) {}

  // Toasts age in real time, whether or not the app runs frames.
  void update(double seconds);

  // The overlay for a screen of that many pixels at that density: no items when nothing
  // shows. Its texts stay valid until the next call.
  const CanvasItems& layout(int width, int height, float dpi);

  [[nodiscard]] bool modal() const;
  // A touch at screen pixel `p` (origin bottom left) begins or ends; true when the overlay
  // took it, which it does for every touch while a dialog shows. A dialog answers on the
  // lift, where the press began: a press on the button lifted outside it does nothing.
  bool touchDown(Vec2 p);
  bool touchUp(Vec2 p);
  // The back key dismisses the top dialog; false when none shows.
  bool back();

  // What shows now, for tests: the toast's text, empty when none.
  [[nodiscard]] std::string toastShowing() const { return toasts_.empty() ? std::string() : toasts_.front().text; }
  // The card and its button of the last layout (empty rects when no dialog showed).
  [[nodiscard]] Rect card() const { return card_; }
  [[nodiscard]] Rect button() const { return button_; }

 private:
  struct Toast {
    std::string text;
    double left = 0;
  };
  void takeNewToasts();
  UIItem& rect(const Rect& r, Color c);
  UIItem& text(const Rect& r, const std::string& s, int fontSize, int alignment, Color c);

  HeadlessDialogs& dialogs_;
  std::size_t toastsSeen_ = 0;
  std::deque<Toast> toasts_;
  CanvasItems canvas_;
  std::deque<std::string> strings_;  // the texts the items point into
  Rect card_{0, 0, 0, 0};
  Rect button_{0, 0, 0, 0};
  enum class Press { None, Button, Outside, Card } press_ = Press::None;
};

// Draws each frame through another backend with one more canvas on top of the frame's own.
class OverlayRenderBackend : public RenderBackend {
 public:
  // `overlay` gives the canvas for a frame of that size; one without items adds nothing.
  using Overlay = std::function<const CanvasItems&(int width, int height)>;
  OverlayRenderBackend(std::unique_ptr<RenderBackend> inner, Overlay overlay)
      : inner_(std::move(inner)), overlay_(std::move(overlay)) {}

  void renderFrame(const RenderFrame& frame) override;
  std::vector<std::uint8_t> readPixels(const Rect& area) override { return inner_->readPixels(area); }
  bool renderCubemap(const RenderFrame& frame) override { return inner_->renderCubemap(frame); }

 private:
  std::unique_ptr<RenderBackend> inner_;
  Overlay overlay_;
  RenderFrame withOverlay_;  // reused, so that a frame with a dialog allocates nothing new
};

}  // namespace dolvik::host
