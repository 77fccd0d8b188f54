#pragma once
// Turns what the device does on the picture of the shared window into real input on this computer:
// clicks, drags, hovers, scrolls and wheel steps, keys and typed text, and the sidebar command; and
// reports back where the text caret is and what the pointer looks like.
//
// Every point arrives as a fraction of the picture and is mapped onto the window's place on screen
// now. Gestures give way to the person at the computer: their own mouse ends a drag, a hover and a
// scroll, and delays a click. Nothing is posted while the screen is locked, keys go only to the
// shared app's window (waiting a moment for the window manager to give it the focus), and a click
// that would land on another app's window is dropped.
//
// Threads: every gesture, key action and wait runs on the input queue ("mirlbeam.input"), which its
// pauses block, so that the events of two gestures never interleave. The hop operations may be
// called on any thread and only post there; `click` and `drag` must be called on the input queue
// itself. The pointer-shape sampling runs on the cursor queue. `onCaret` is called on the input
// queue, `onCursor` on the cursor queue. The injector is destroyed after both queues stopped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "MirlbeamHost/input/Keyboard.h"
#include "MirlbeamHost/input/Pointer.h"
#include "MirlbeamHost/input/SidebarCommand.h"
#include "MirlbeamHost/picture/WindowStream.h"
#include "kit/base/Queue.h"
#include "kit/wire/Message.h"
#include "platform/Accessibility.h"
#include "platform/CursorShapes.h"
#include "platform/InputPoster.h"
#include "platform/PointerWatch.h"
#include "platform/ScreenLock.h"
#include "platform/WindowServer.h"

namespace mirl {

class InputInjector {
  public:
    struct Services {
        Queue& queue;        ///< "mirlbeam.input".
        Queue& cursorQueue;  ///< Where the pointer's shape is sampled: the main queue.
        platform::InputPoster& poster;
        platform::PointerWatch& pointerWatch;
        platform::CursorShapes& cursorShapes;
        platform::WindowServer& windows;
        platform::Accessibility& accessibility;
        platform::ScreenLock& screenLock;
        SleepFunction sleep;
    };
    using Stream = std::shared_ptr<WindowStream>;
    /// Posts keys into the shared window.
    using KeyAction = std::function<void(Keyboard&)>;

    // The person's mouse.
    static constexpr Duration courtesyWindow = 250ms;
    static constexpr int courtesyChecks = 15;
    static constexpr Duration courtesyPause = 80ms;
    /// A scroll, a wheel gesture, a drag or a hover point starts only when the person's mouse has
    /// been still this long.
    static constexpr Duration yieldWindow = 700ms;
    static constexpr Duration revealYieldWindow = 1s;
    // Pauses.
    static constexpr Duration focusPause = 40ms;
    static constexpr Duration putBackPause = 10ms;
    static constexpr Duration textFieldCheckDelay = 150ms;
    /// After a left click the cursor stays at its point this long before it goes back: X11 apps tell
    /// a double click by two clicks at one place, and a cursor that left in between would split them.
    static constexpr Duration clickPutBackDelay = 500ms;
    // Time-outs.
    static constexpr Duration dragTimeout = 5s;
    static constexpr Duration hoverTimeout = 30s;
    static constexpr Duration scrollPutBackDelay = 150ms;
    static constexpr Duration wheelGestureGap = 500ms;
    /// Keys within this time of the last one go without refocusing the window.
    static constexpr Duration typingFlow = 3s;
    /// How long keys wait for the window manager to give the shared app the keyboard focus, and how
    /// often they look.
    static constexpr Duration focusPatience = 500ms;
    static constexpr Duration focusPoll = 5ms;
    /// A long key action looks again this often whether its app has opened a terminal meanwhile.
    static constexpr Duration shellRecheck = 100ms;
    // Limits.
    /// Drag points stay this far inside the window's edges, as fractions of it.
    static constexpr float dragInset = 0.002F;
    static constexpr double scrollStepLimit = 4;
    static constexpr double wheelStepLimit = 1000;
    // The caret.
    static constexpr Duration caretFirstReport = 300ms;
    static constexpr Duration caretReportInterval = 400ms;
    static constexpr Duration revealDelay = 300ms;
    static constexpr Duration firstReveal = 900ms;
    static constexpr Duration secondReveal = 1800ms;
    static constexpr int revealPasses = 3;
    static constexpr double revealTopMargin = 28;
    static constexpr double revealLine = 0.45;  ///< Of the window's height, where the caret goes.
    static constexpr double revealEdge = 20;
    static constexpr double revealLimit = 20000;
    static constexpr Duration revealScrollPause = 20ms;
    static constexpr Duration revealSettle = 280ms;
    static constexpr double stuckTolerance = 4;
    static constexpr double movedTolerance = 2;
    static constexpr double tapLineReach = 24;
    static constexpr double tapFieldMargin = 6;
    // The pointer's shape.
    static constexpr Duration cursorSampleInterval = 50ms;

    explicit InputInjector(Services services);
    ~InputInjector();
    InputInjector(const InputInjector&) = delete;
    InputInjector& operator=(const InputInjector&) = delete;

    Queue& queue() { return queue_; }
    /// Whether the sidebar button should be offered for the app of this process; any thread.
    bool sidebarSupported(std::int32_t pid) const { return sidebar_.isSupported(pid); }

    /// Caret reports while the device types; set once before the first gesture.
    std::function<void(const Stream&, const CaretStatus&)> onCaret;
    /// `Message::cursor` whenever the sampled pointer shape changes; set once before the first gesture.
    std::function<void(const Message&)> onCursor;
    /// A key action was dropped because the stream's app gives a shell and terminals are off; on the
    /// input queue. Set once before the first gesture.
    std::function<void(const Stream&)> onShell;
    /// Whether keys may go to an app that gives a shell: the terminals are allowed. Any thread; off
    /// until told.
    void allowShells(bool allowed) { allowsShells_ = allowed; }

    // Hops: any thread.
    /// Ends the device's visit: its gestures and key actions still waiting on the input queue are
    /// dropped, and a long key action stops, so that a device that sent far more than the computer
    /// could act on leaves nothing behind for the next one.
    void endVisit() { ++turn_; }
    /// The window that was streamed is no longer: input for it is dropped in the same way, so that
    /// nothing of it lands after the device moved on to another window.
    void endStream() { ++turn_; }
    /// Runs `gesture` on the input queue, unless the visit or stream it came in has ended by then.
    void post(std::function<void()> gesture);
    void setTyping(Stream stream);
    void hover(std::optional<NormalizedPoint> point, Stream stream);
    void wheel(WheelStep step, Stream stream);
    void scroll(Scroll step, Stream stream);
    void keyboard(Stream stream, KeyAction action);
    void toggleSidebar(Stream stream);
    void restoreCursor();
    void endDrag();
    void endHover();

    // On the input queue.
    /// Button 1 is the right button, any other the left. `completion` runs on the input queue, and
    /// only when the click landed in a text field.
    void click(NormalizedPoint point, std::uint8_t button, std::uint8_t count, KeyModifiers modifiers,
               const Stream& stream, std::function<void()> completion);
    void drag(Scroll::Phase phase, NormalizedPoint point, KeyModifiers modifiers, const Stream& stream);

  private:
    struct Target {
        Point screen;
        Rect window;
    };

    // Shared steps.
    bool mayPost(bool logRefusal) const;
    std::optional<Target> target(NormalizedPoint point, const Stream& stream) const;
    void focus(const Stream& stream);
    bool landsInApp(Point screen, std::int32_t pid) const;
    void warp(Point to);
    /// Puts back a cursor that a scroll parked or a click left at its point.
    void restoreCursorNow();
    void restoreScrolledCursorNow();
    void giveWay();
    /// Posts a gesture or key action of the current visit and stream.
    template <class F>
    void postInTurn(F f) {
        queue_.async(lifetime_([this, turn = turn_.load(), f = std::move(f)] {
            if (turn == turn_) f();
        }));
    }
    template <class F>
    void later(Duration delay, F f) {
        queue_.after(delay, lifetime_(std::move(f)));
    }

    // Drags and hovers.
    void endDragNow();
    void armDragTimeout();
    void hoverNow(NormalizedPoint point, const Stream& stream);
    void endHoverNow();

    // Scrolling.
    void scrollNow(const Scroll& step, const Stream& stream);
    void wheelNow(const WheelStep& step, const Stream& stream);
    /// Scrolls by fractions of the window, carrying what makes no whole point; at most a page.
    void postPixels(const Rect& window, double dx, double dy);
    /// Scrolls by lines, at most a page of them.
    void postLines(const Rect& window, double dx, double dy);
    /// Whether a step goes to the shared app: X11 scrolls whatever lies under the pointer.
    bool scrollLands(const WindowStream& stream);
    void parkCursor(Point at);
    void scrollPauseEnded(int token);

    // Keys.
    void keyboardNow(const Stream& stream, const KeyAction& action, std::uint64_t turn);
    /// Whether keys for the stream would reach a shell that the device may not have; tells `onShell`.
    bool reachesShell(const Stream& stream);
    /// What one key action has waited for of the keyboard focus.
    struct FocusWait {
        Duration waited{};    ///< For the focus to come; at most `focusPatience`.
        bool settled = true;  ///< For the app to take in a focus that just came.
        bool gaveUp = false;
        bool silent = false;     ///< The app did not answer: nothing more of this action goes out.
        bool seenInApp = false;  ///< The focus was in the app as the action began; for its first key.
    };
    /// Whether the stream's app has the keyboard focus and has taken it in, waiting for both while
    /// this key action has time left to wait.
    bool awaitFocus(const WindowStream& stream, FocusWait& wait);
    void toggleSidebarNow(const Stream& stream);

    // The caret.
    void setTypingNow(const Stream& stream);
    CaretStatus caretStatus(const Stream& stream);
    void reportCaret(const Stream& stream);
    void scheduleCaretReveal(const Stream& stream);
    void revealCaret(const Stream& stream);
    void checkTextFieldTap(Point screen, const Rect& window, const Stream& stream,
                           const std::function<void()>& completion);

    // The pointer's shape, on the cursor queue.
    void startCursorTimer();
    void stopCursorTimer();
    void sampleCursor();

    Services services_;
    Queue& queue_;
    Lifetime lifetime_;
    /// Counts the visits and streams that ended.
    std::atomic<std::uint64_t> turn_ = 0;
    std::atomic<bool> allowsShells_ = false;
    Pointer pointer_;
    SidebarCommand sidebar_;

    // On the input queue.
    std::optional<Point> cursorBeforeScroll_;
    std::optional<Point> cursorBeforeClick_;
    int clickTurn_ = 0;
    Point scrollRemainder_;
    /// The scroll or wheel gesture under way goes nowhere: it gave way to the person's mouse, or met a
    /// window over the shared one.
    bool skipsGesture_ = false;
    int scrollPauses_ = 0;
    std::optional<TimePoint> lastKeystroke_;
    RepeatingTimer caretTimer_;
    bool isTyping_ = false;
    int typingTurn_ = 0;
    int pendingReveal_ = 0;
    std::optional<Rect> stuckCaret_;
    std::optional<Point> hoverWas_;
    int hoverTurn_ = 0;
    std::optional<TimePoint> lastWheel_;
    struct Dragging {
        std::optional<Point> pointerWas;
        Point last;
    };
    std::optional<Dragging> dragging_;
    int dragTurn_ = 0;
    KeyModifiers dragModifiers_;
    /// Set while a give-way waits on the queue, so that a burst of the person's mouse events posts one.
    std::shared_ptr<std::atomic<bool>> giveWayPosted_ = std::make_shared<std::atomic<bool>>(false);

    // On the cursor queue.
    RepeatingTimer cursorTimer_;
    std::optional<std::vector<std::uint8_t>> lastCursor_;
    Lifetime cursorLifetime_;
};

}  // namespace mirl
