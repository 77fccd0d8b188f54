#pragma once
// Shows one window of the remote host and turns the mouse, wheel and keyboard over it into the
// host's input: clicks on release at the press position, drags after 3 points, wheel steps, hovers at
// most once per 1/120 s, key presses by key position, and text for what no key and the four
// modifiers can say (a character typed with AltGr, say). It paints the video sink's newest picture as
// soon as the sink has it, fitted and centred, and pixel for pixel when the fit is exactly 1:1. With a
// paint fence, a new picture in the place of the last one is drawn straight into the window's image
// and shown, without waiting for the toolkit's next paint; a fade, a resize, or a widget over the view
// go through the toolkit's paint, which draws the same pixels.
//
// Threads: the main thread only (the sink's main queue, which also runs the view's delayed steps).
// The view sets the sink's `layOut` and `onPicture` and clears them when it goes.
//
// Failures: input outside the picture is dropped (presses, right clicks, hovers); drags and wheel
// steps are clamped to it. A host cursor that is no readable PNG, or of an absurd size, shows as the
// arrow.

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <optional>

#include "MirlbeamHost/viewer/PictureLayout.h"
#include "MirlbeamHost/viewer/VideoSink.h"
#include "kit/base/Queue.h"
#include "kit/wire/Input.h"
#include "platform/KeyNames.h"
#include "platform/PaintFence.h"

namespace mirl {

/// The host's pointer image.
struct HostCursor {
    Bytes png;
    Size size;      ///< Points.
    Point hotSpot;  ///< Points from the image's top-left corner.
    bool operator==(const HostCursor&) const = default;
};

class RemoteMirlView final : public QWidget {
  public:
    /// Hovers go out at most this often.
    static constexpr Duration hoverInterval = std::chrono::microseconds(8'333);
    /// A press becomes a drag when the pointer moves further than this, in points.
    static constexpr double dragThreshold = 3;
    /// Sizes are reported only above this in both directions, in points.
    static constexpr double smallestReportedSide = 40;
    /// X11 does not tell when a person stops resizing a window: the size is reported once resizing
    /// has paused this long.
    static constexpr Duration resizeSettle = 250ms;
    /// Host cursors larger than this on a side, in points or pixels, show as the arrow.
    static constexpr double largestCursorSide = 256;

    RemoteMirlView(VideoSink& video, Queue& main, platform::KeyNames& keyNames, QWidget* parent = nullptr);
    ~RemoteMirlView() override;

    std::function<void(NormalizedPoint, std::uint8_t button, std::uint8_t count, KeyModifiers)> onClick;
    std::function<void(Scroll::Phase, NormalizedPoint, KeyModifiers)> onDrag;
    std::function<void(WheelStep)> onWheel;
    /// Nothing: the pointer left the view, or its window stopped being the active one.
    std::function<void(std::optional<NormalizedPoint>)> onHover;
    std::function<void(std::uint16_t code, KeyModifiers)> onKey;
    std::function<void(Text)> onText;
    /// The view's size in points, for the host's viewport.
    std::function<void(Size)> onSize;

    void setWindowRect(PictureRect rect);
    PictureRect windowRect() const { return windowRect_; }
    /// Lets each new picture be shown at once; nothing leaves every picture to the toolkit's paint.
    void setPaintFence(platform::PaintFence* fence);
    /// The host's pointer image; nothing for the arrow.
    void setHostCursor(const std::optional<HostCursor>& cursor);
    /// A still picture shown, whole, while the stream has none yet; it takes no input.
    void setStandIn(std::optional<PixelRef> picture);
    /// Where the picture is now; nothing before the first picture.
    std::optional<PictureLayout> layout() const;
    /// Draws what the view shows now (the picture, or the still that stands in for it), without a
    /// fading picture, into `painter` in the view's coordinates: for what lies over it and shows it
    /// through.
    void drawShown(QPainter& painter) const;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    struct Press {
        Point at;
        NormalizedPoint point;
        int count = 1;
        KeyModifiers modifiers;
    };

    /// What the toolkit's last paint of the view drew, which a picture drawn at once must match.
    struct Painted {
        QSize viewSize, pictureSize;
        QRectF target;
    };

    /// Draws the newest picture into the window's image and shows it; false where only the toolkit's
    /// paint can (then nothing was drawn).
    bool paintAtOnce();
    /// The solid colour that the toolkit paints under the view; nothing when it paints something else.
    std::optional<QColor> backgroundUnder() const;
    /// Whether a visible sibling lies over part of the view.
    bool covered() const;
    /// Where `picture` goes as `placed` puts it, on the pixel grid when it is shown pixel for pixel.
    QRectF targetFor(const PictureLayout& placed, const PixelRef& picture) const;
    bool oneToOne(const QRectF& target, const PixelRef& picture) const;
    /// Draws `picture` where `placed` puts it, clipped to its area; gives where it went.
    QRectF drawPicture(QPainter& painter, const PictureLayout& placed, const PixelRef& picture) const;
    /// Draws the still that stands in for the picture, if any, as a whole window.
    void drawStandIn(QPainter& painter) const;
    std::optional<NormalizedPoint> pointAt(Point p, bool clamped) const;
    void reportSize();
    void flushHover();
    /// Tells the host that the hover is over, and drops one still to be sent.
    void endHover();
    /// The press's click count: one more than the last press's when it came soon and close enough.
    int countClick(Point at, std::uint64_t timestamp);
    /// True when the key goes to the host (sent), false when it stays with the viewer.
    bool sendKey(const QKeyEvent& event);

    VideoSink& video_;
    Queue& main_;
    platform::KeyNames& keyNames_;
    PictureRect windowRect_ = PictureRect::full();
    std::optional<PixelRef> standIn_;
    /// Where the picture was last drawn, and where the picture of the size before was, for its fade.
    QRectF shown_, former_;
    QSize shownSize_;
    std::optional<Painted> painted_;
    platform::PaintFence* fence_ = nullptr;
    /// The fence's last mark came after everything of this window handed to the display server.
    bool marked_ = false;
    /// The window whose exposures hand its image over behind the view's back.
    QPointer<QWindow> watched_;
    Size reported_;
    std::optional<Press> down_;
    bool isDragging_ = false;
    std::optional<NormalizedPoint> pendingHover_;
    bool hoverScheduled_ = false;
    /// A hover went out and has not been ended since.
    bool hovering_ = false;
    std::uint64_t resizes_ = 0;
    bool resizing_ = false;
    bool fadeRepaintScheduled_ = false;
    std::optional<HostCursor> shownCursor_;
    struct LastPress {
        Point at;
        std::uint64_t timestamp = 0;
        int count = 0;
    };
    std::optional<LastPress> lastPress_;
    Lifetime lifetime_;
};

}  // namespace mirl
