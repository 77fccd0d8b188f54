#pragma once
// The injector on manual queues of one clock, aimed at one window of a scripted desktop: sleeps move
// the clock, so that every pause and time-out is exact and takes no time.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MirlbeamHost/input/InputInjector.h"
#include "tests/fakes/FakeAccessibility.h"
#include "tests/fakes/FakeCapture.h"
#include "tests/fakes/FakeInput.h"
#include "tests/fakes/FakeWindowServer.h"
#include "tests/fakes/ManualQueue.h"

namespace mirl {

class InjectorTest : public ::testing::Test {
  public:
    static constexpr std::int32_t appPid = 42;
    static constexpr platform::WindowID windowID = 7;

    InjectorTest() {
        windows.add(
            {.id = windowID, .pid = appPid, .appID = "org.example.Editor", .frame = {100, 100, 1000, 800}});
        poster.focus = appPid;
        stream = WindowStream::make(*windows.windows()->begin(), outQueue, {windows, capturer, captureQueue});
        injector = std::make_unique<InputInjector>(InputInjector::Services{
            inputQueue, cursorQueue, poster, watch, shapes, windows, accessibility, lock, [this](Duration d) {
                slept += d;
                clock.set(clock.now() + d);
                if (duringSleep) duringSleep();
            }});
        injector->onCaret = [this](const InputInjector::Stream&, const CaretStatus& s) {
            carets.push_back(s);
        };
        injector->onCursor = [this](const Message& m) { cursors.push_back(m); };
    }

    /// Runs a body on the input queue, as the server does for taps, clicks and drags.
    template <class F>
    void onInput(F f) {
        inputQueue.async(std::move(f));
        program.run();
    }
    void tap(NormalizedPoint p, std::function<void()> done = [] {}) {
        onInput([this, p, done] { injector->click(p, 0, 1, {}, stream, done); });
    }
    void drag(Scroll::Phase phase, NormalizedPoint p, KeyModifiers m = {}) {
        onInput([this, phase, p, m] { injector->drag(phase, p, m, stream); });
    }
    void run() { program.run(); }
    void advance(Duration d) { program.advance(d); }
    /// The lines posted since the last call.
    std::vector<std::string> posted() {
        std::vector<std::string> out(poster.log.begin() + std::ptrdiff_t(seen_), poster.log.end());
        seen_ = poster.log.size();
        return out;
    }

    /// A focused text area of the app with its caret at `caret` and its frame at `frame`.
    void focusTextArea(Rect caret, Rect frame) {
        auto element =
            accessibility.add(appPid, {.role = platform::AccessibleRole::textArea, .frame = frame});
        accessibility.element(element).caret = caret;
        accessibility.apps[appPid].focused = element;
        focused = element;
    }

    test::FakeWindowServer windows;
    test::FakeCapturer capturer;
    test::FakeInputPoster poster;
    test::FakePointerWatch watch;
    test::FakeCursorShapes shapes;
    test::FakeAccessibility accessibility;
    test::FakeScreenLock lock;
    test::ManualClock clock;
    test::ManualQueue inputQueue{clock};
    test::ManualQueue cursorQueue{clock};
    test::ManualQueue outQueue{clock};
    test::ManualQueue captureQueue{clock};
    test::ManualQueues program{clock, {&inputQueue, &cursorQueue, &outQueue, &captureQueue}};
    Duration slept{};
    /// Runs in every pause of the injector, as the person's hands would meanwhile.
    std::function<void()> duringSleep;
    std::shared_ptr<WindowStream> stream;
    std::unique_ptr<InputInjector> injector;
    std::vector<CaretStatus> carets;
    std::vector<Message> cursors;
    std::optional<platform::AccessibleElement> focused;

  private:
    std::size_t seen_ = 0;
};

}  // namespace mirl
