/*
 * Turns the top dialog and the current toast into one canvas of rectangles and texts, and turns
 * touches into answers to that dialog. layout() rebuilds the canvas from nothing and records where
 * the card and button lie; touchDown() and touchUp() test against those rectangles, so they act on
 * what was last laid out. update() only ages the toast queue. The render backend wrapper asks for
 * the canvas at each frame and appends it to a copy of the app's frame.
 */
#include "host/dialog_overlay.hpp"

#include <algorithm>
#include <cmath>

#include "platform/headless/headless_device.hpp"

namespace dolvik::host {

namespace {

// A phone's layout unit: one at 160 dots an inch.
float unitOf(float dpi) { return std::max(dpi, 80.0f) / 160.0f; }

// Lines a text takes at that width, without shaping it: wide enough glyphs on average, so that
// the card is never too short for what it wraps (the renderer wraps it for real).
int estimatedLines(const std::string& s, float fontSize, float width) {
  // No lines for an empty text, which lets layout() leave out the title or message together with
  // its gap.
  if (s.empty()) return 0;
  // At font size 16 and width 280 a glyph counts as 8.8 wide, so 31 fit on a line and 70
  // characters take 3 lines.
  const float perLine = std::max(1.0f, std::floor(width / (fontSize * 0.55f)));
  int lines = 0;
  std::size_t begin = 0;
  // "<=" lets a text ending in a newline count its last, empty line: "a\n" gives 2.
  while (begin <= s.size()) {
    std::size_t end = s.find('\n', begin);
    if (end == std::string::npos) end = s.size();
    // Code points, not bytes: accented letters count once.
    std::size_t chars = 0;
    for (std::size_t i = begin; i < end; ++i) chars += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    lines += std::max(1, static_cast<int>(std::ceil(static_cast<float>(chars) / perLine)));
    begin = end + 1;
  }
  return lines;
}

constexpr int kUpperLeft = 0;
constexpr int kMiddleCenter = 4;
constexpr int kMiddleRight = 5;

}  // namespace

void DialogOverlay::takeNewToasts() {
  // The service's list is read, not emptied. toastsSeen_ marks how far it has been copied, so each
  // toast is queued once as long as that list only grows.
  const auto& all = dialogs_.toasts();
  for (; toastsSeen_ < all.size(); ++toastsSeen_) {
    const auto& t = all[toastsSeen_];
    toasts_.push_back({t.text, t.longDuration ? kLongToastSeconds : kShortToastSeconds});
  }
}

void DialogOverlay::update(double seconds) {
  takeNewToasts();
  // Toasts show one after another, each for its whole time.
  while (!toasts_.empty() && seconds > 0) {
    // Time left over from one toast is spent on the next: with 0.5 s left on the first and 1 s
    // passed, the second loses 0.5 s.
    const double used = std::min(seconds, toasts_.front().left);
    toasts_.front().left -= used;
    seconds -= used;
    if (toasts_.front().left <= 0) toasts_.pop_front();
  }
}

bool DialogOverlay::modal() const { return dialogs_.top() != nullptr; }

UIItem& DialogOverlay::rect(const Rect& r, Color c) {
  UIItem& item = canvas_.items.emplace_back();
  item.rect = r;
  item.color = c;
  return item;
}

UIItem& DialogOverlay::text(const Rect& r, const std::string& s, int fontSize, int alignment, Color c) {
  UIItem& item = rect(r, c);
  item.hasText = true;
  // A deque keeps its strings in place as more are added, so items made earlier still point at
  // valid text.
  item.text.text = strings_.emplace_back(s);
  item.text.fontSize = fontSize;
  item.text.alignment = alignment;
  item.text.wrap = true;
  item.text.lineSpacing = 1.0f;
  return item;
}

const CanvasItems& DialogOverlay::layout(int width, int height, float dpi) {
  // Also taken here, so that a toast raised since the last update() shows in this frame.
  takeNewToasts();
  canvas_.items.clear();
  canvas_.sortingOrder = 32767;  // above every canvas of the app
  strings_.clear();
  card_ = button_ = Rect{0, 0, 0, 0};
  const float u = unitOf(dpi);
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);

  if (const HeadlessDialogs::Dialog* d = dialogs_.top()) {
    const bool dark = d->dark;
    const Color surface = dark ? Color(0.19f, 0.19f, 0.2f, 1) : Color(0.98f, 0.98f, 0.98f, 1);
    const Color titleColor = dark ? Color(0.95f, 0.95f, 0.95f, 1) : Color(0.1f, 0.1f, 0.1f, 1);
    const Color messageColor = dark ? Color(0.78f, 0.78f, 0.8f, 1) : Color(0.27f, 0.27f, 0.29f, 1);
    const Color accent = dark ? Color(0.45f, 0.72f, 1.0f, 1) : Color(0.0f, 0.45f, 0.82f, 1);

    const float pad = 24 * u;
    const float cardW = std::min(w - 2 * 16 * u, 400 * u);
    const float innerW = cardW - 2 * pad;
    const float titleSize = std::round(20 * u), messageSize = std::round(16 * u), buttonSize = std::round(15 * u);
    // Heights are lines times font size times 1.35. With u = 1 on a screen 360 wide, the card is
    // 328 and its inner width 280; a one-line title gives 27 and a three-line message 64.8. With
    // the gap, paddings and button the card is 199.8 high.
    const float titleH =
        d->title.empty() ? 0 : static_cast<float>(estimatedLines(d->title, titleSize, innerW)) * titleSize * 1.35f;
    const float messageH = static_cast<float>(estimatedLines(d->message, messageSize, innerW)) * messageSize * 1.35f;
    const float buttonH = 48 * u;
    const float gap = (titleH > 0 && messageH > 0) ? 12 * u : 0;
    // A message too long for the screen is clipped by its card, not pushed off screen.
    const float cardH = std::min(h - 2 * 16 * u, pad + titleH + gap + messageH + 16 * u + buttonH + 8 * u);
    card_ = Rect{std::round((w - cardW) / 2), std::round((h - cardH) / 2), cardW, cardH};

    // Items are added from back to front: the dimmed screen, the card, then its texts and button.
    rect(Rect{0, 0, w, h}, Color(0, 0, 0, 0.5f));
    rect(card_, surface);
    // The y axis points up, so the texts are placed downwards from the card's upper edge by
    // subtracting heights.
    float top = card_.y + card_.height - pad;
    const Rect clip = card_;
    if (titleH > 0) {
      text(Rect{card_.x + pad, top - titleH, innerW, titleH}, d->title, static_cast<int>(titleSize), kUpperLeft,
           titleColor)
          .clip = clip;
      top -= titleH + gap;
    }
    if (messageH > 0) {
      text(Rect{card_.x + pad, top - messageH, innerW, messageH}, d->message, static_cast<int>(messageSize), kUpperLeft,
           messageColor)
          .clip = clip;
    }
    const std::string label = d->button.empty() ? std::string("OK") : d->button;
    // At least 88 units wide and no wider than the text column. With u = 1, "OK" needs only 42.6
    // and gets 88.
    const float buttonW =
        std::min(innerW, std::max(88 * u, static_cast<float>(label.size()) * buttonSize * 0.62f + 24 * u));
    button_ = Rect{card_.x + card_.width - 8 * u - buttonW, card_.y + 8 * u, buttonW, buttonH};
    // The tint stays from the press until the lift, even if the finger has moved off the button.
    if (press_ == Press::Button) rect(button_, Color(accent.r, accent.g, accent.b, 0.15f));
    text(Rect{button_.x, button_.y, button_.width - 12 * u, button_.height}, label, static_cast<int>(buttonSize),
         kMiddleRight, accent);
  }

  if (!toasts_.empty()) {
    const std::string& s = toasts_.front().text;
    const float size = std::round(15 * u);
    const float maxW = std::min(w - 2 * 24 * u, 360 * u);
    // The box shrinks to a short text: with u = 1 on a screen 360 wide, 20 letters take 165 and
    // the box is 197 wide; longer texts stop at 280 and wrap.
    const float textW = std::min(maxW - 32 * u, static_cast<float>(s.size()) * size * 0.55f);
    const float lines = static_cast<float>(estimatedLines(s, size, maxW - 32 * u));
    const float boxW = textW + 32 * u;
    const float boxH = lines * size * 1.35f + 24 * u;
    const Rect box{std::round((w - boxW) / 2), 64 * u, boxW, boxH};
    rect(box, Color(0.2f, 0.2f, 0.2f, 0.92f));
    text(Rect{box.x + 16 * u, box.y + 12 * u, textW, boxH - 24 * u}, s, static_cast<int>(size), kMiddleCenter,
         Color(1, 1, 1, 1));
  }
  return canvas_;
}

bool DialogOverlay::touchDown(Vec2 p) {
  if (!modal()) return false;
  // The button is tested first because it lies inside the card.
  press_ = button_.contains(p) ? Press::Button : card_.contains(p) ? Press::Card : Press::Outside;
  return true;
}

bool DialogOverlay::touchUp(Vec2 p) {
  // The dialog may have been answered in another way since the press. The press is then forgotten
  // and the lift is left to the app.
  if (!modal()) {
    press_ = Press::None;
    return false;
  }
  const Press began = press_;
  press_ = Press::None;
  // Press and lift must agree. A press that began on the dimmed screen and ended on the card
  // dismisses nothing, and one that began on the card has no effect wherever it ends.
  if (began == Press::Button && button_.contains(p)) {
    dialogs_.pressButton();
  } else if (began == Press::Outside && !card_.contains(p)) {
    dialogs_.dismiss();
  }
  return true;
}

bool DialogOverlay::back() { return dialogs_.dismiss(); }

void OverlayRenderBackend::renderFrame(const RenderFrame& frame) {
  const CanvasItems& extra = overlay_(frame.width, frame.height);
  // With nothing to show, the frame goes on without being copied.
  if (extra.items.empty()) {
    inner_->renderFrame(frame);
    return;
  }
  // The assignment replaces the previous frame together with its overlay canvas, so overlays do
  // not pile up from frame to frame.
  withOverlay_ = frame;
  withOverlay_.canvases.push_back(extra);
  inner_->renderFrame(withOverlay_);
}

}  // namespace dolvik::host
