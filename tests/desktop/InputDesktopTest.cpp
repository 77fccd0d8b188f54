// Input posted through XTEST on a real X server, read back from real apps: long mixed text typed into
// a GTK editor, a Qt field and a terminal on several layouts, shortcuts, the release of everything
// held, the person's mouse told from posted motion, and the pointer's shape.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "kit/wire/KeyCodes.h"
#include "platform/linux/x11/X11CursorShapes.h"
#include "platform/linux/x11/X11InputPoster.h"
#include "platform/linux/x11/X11PointerWatch.h"
#include "tests/desktop/FormWindow.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {
namespace {

using namespace std::chrono_literals;
using platform::MouseButton;
using platform::x11::X11InputPoster;
using platform::x11::XcbConnection;

/// Wire codes of the US keys A, C, S and V, and of the right arrow.
constexpr std::uint16_t keyA = 0, keyC = 8, keyS = 1, keyV = 9, keyRight = 124;
/// How long an app may take to show what it was sent.
constexpr auto settleTimeout = 10s;

bool waitUntil(const std::function<bool()>& done, Duration timeout = settleTimeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

platform::WindowID id(const ClientWindow& window) {
    return static_cast<platform::WindowID>(window.id);
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string utf8(char32_t point) {
    std::string out;
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xc0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xe0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    }
    return out;
}

/// About `count` code points of ASCII with both cases, accents, Cyrillic, a combining accent, joined
/// emoji and flags, and CJK that changes from piece to piece, so that many batches of spare keys pass.
std::string mixedText(std::size_t count) {
    const std::string pieces[] = {"Hello, World! 42 + 7 = 49; ", "café Ärger über Straße ", "Привет, мир ",
                                  "e\u0301 👩‍👩‍👧 🇩🇪 👍🏽 ",
                                  "(x) [y] {z} <q> ~@#$%^&*_|\\/'\" "};
    std::string text;
    std::size_t points = 0, round = 0;
    while (points < count) {
        for (const auto& piece : pieces) {
            text += piece;
            points += platform::x11::codePoints(piece).size();
        }
        for (int i = 0; i < 8; ++i)
            text += utf8(U'\u4e00' +
                         static_cast<char32_t>((round * 37 + static_cast<std::size_t>(i) * 11) % 2000));
        points += 8;
        ++round;
    }
    return text;
}

class InputTest : public ::testing::Test {
  protected:
    InputTest() : x_(open()), poster_(x_, desktop_.displayName()) {}

    std::shared_ptr<XcbConnection> open() {
        auto x = XcbConnection::open(desktop_.displayName());
        if (!x) throw std::runtime_error(x.error());
        return *x;
    }

    /// Clicks into the window and waits until its process has the keyboard focus.
    void focus(const ClientWindow& window, int x, int y) {
        person_.click(x, y);
        ASSERT_TRUE(waitUntil([&] { return poster_.focusOwner() == window.pid; }))
            << "the focus stayed with " << poster_.focusOwner().value_or(0);
    }

    /// An editor on an empty file of its home, which saving writes back.
    ClientWindow editor(const std::filesystem::path& file) {
        std::ofstream{file};
        desktop_.launch({"mousepad", file.string()});
        auto window = desktop_.waitForWindow(file.filename().string(), 10s);
        if (!window) throw std::runtime_error("no editor window");
        focus(*window, window->centreX(), window->centreY());
        return *window;
    }

    void save() { ASSERT_TRUE(poster_.tapKey(keyS, KeyModifiers::command)); }

    std::string keymap() { return desktop_.capture({"xmodmap", "-pke"}).output; }

    TestDesktop desktop_;
    Person person_{desktop_};
    std::shared_ptr<XcbConnection> x_;
    X11InputPoster poster_;
};

/// Starts the form app and waits until it is ready for commands.
FormWindow formApp(TestDesktop& desktop) {
    FormWindow form(desktop, "org.example.Form");
    if (!form.waitForLine("ready", 0, settleTimeout))
        throw std::runtime_error("the form app never got ready");
    return form;
}

/// Whether the form's text area has had the focus: the window manager lets a click through only
/// after it has seen it, and keys typed before then go to the field.
bool notesFocused(const FormWindow& form) {
    return form.lines("focus Notes") > 0;
}

struct Layout {
    const char* name;
    bool capsLock;

    friend void PrintTo(const Layout& layout, std::ostream* out) {
        *out << layout.name << (layout.capsLock ? " with Caps Lock" : "");
    }
};

class TypingTest : public InputTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(TypingTest, MixedTextArrivesExactlyInGtkAndQtApps) {
    ASSERT_TRUE(poster_.isAllowed());
    const std::string text = mixedText(2000);
    ASSERT_TRUE(
        desktop_.run({"setxkbmap", "-rules", "evdev", "-model", "pc105", GetParam().name}).succeeded());
    if (GetParam().capsLock) person_.key("Caps_Lock");
    const std::string keymapBefore = keymap();

    auto file = desktop_.home() / "typed.txt";
    auto window = editor(file);
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(poster_.typeText(id(window), text));
    auto mousepadTime = std::chrono::steady_clock::now() - started;

    auto form = formApp(desktop_);
    focus(form.window(), form.window().centreX(), form.window().centreY());
    ASSERT_TRUE(waitUntil([&] { return notesFocused(form); }));
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(poster_.typeText(id(form.window()), text));
    auto formTime = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(form.contents().notes, text);

    EXPECT_EQ(keymap(), keymapBefore);
    bool capsLockOn = desktop_.capture({"xset", "q"}).output.find("Caps Lock:   on") != std::string::npos;
    EXPECT_EQ(capsLockOn, GetParam().capsLock);
    // Saving needs a layout with S on it.
    ASSERT_TRUE(desktop_.run({"setxkbmap", "-rules", "evdev", "-model", "pc105", "us"}).succeeded());
    focus(window, window.centreX(), window.centreY());
    save();
    EXPECT_TRUE(waitUntil([&] { return !contents(file).empty(); }));
    EXPECT_EQ(contents(file), text);
    std::printf(
        "%zu code points on %s%s: editor %lld ms, Qt text area %lld ms\n",
        platform::x11::codePoints(text).size(), GetParam().name, GetParam().capsLock ? " with Caps Lock" : "",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(mousepadTime).count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(formTime).count()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, TypingTest,
                         ::testing::Values(Layout{"us", false}, Layout{"de", false}, Layout{"ru", false},
                                           Layout{"de", true}),
                         [](const auto& layout) {
                             return std::string(layout.param.name) +
                                    (layout.param.capsLock ? "CapsLock" : "");
                         });

TEST_F(InputTest, TextArrivesInATerminalThatAnswersNoPing) {
    auto file = desktop_.home() / "from-terminal.txt";
    desktop_.launch({"xterm", "-T", "terminal", "-e", "sh", "-c", "cat > " + file.string()});
    auto window = desktop_.waitForWindow("terminal", 10s);
    ASSERT_TRUE(window);
    focus(*window, window->centreX(), window->centreY());
    const std::string text = "Grüße, 漢字 👍 Привет ~|\\";
    ASSERT_TRUE(poster_.typeText(id(*window), text));
    ASSERT_TRUE(poster_.tapKey(KeyCodes::wireCode(SpecialKey::return_), {}));
    EXPECT_TRUE(waitUntil([&] { return contents(file) == text + "\n"; })) << contents(file);
}

TEST_F(InputTest, ShortcutsSelectCopyPasteAndSaveInAnEditor) {
    auto file = desktop_.home() / "shortcuts.txt";
    auto window = editor(file);
    ASSERT_TRUE(poster_.typeText(id(window), "one two"));
    ASSERT_TRUE(poster_.tapKey(keyA, KeyModifiers::command));
    ASSERT_TRUE(poster_.tapKey(keyC, KeyModifiers::command));
    ASSERT_TRUE(poster_.tapKey(keyRight, {}));
    ASSERT_TRUE(poster_.tapKey(keyV, KeyModifiers::command));
    save();
    EXPECT_TRUE(waitUntil([&] { return contents(file) == "one twoone two"; })) << contents(file);
}

/// Whether the server has any key down, or any button of the pointer.
std::pair<bool, bool> keysAndButtonsDown(xcb_connection_t* c, xcb_window_t root) {
    auto* keys = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    bool anyKey = false;
    for (auto byte : keys->keys) anyKey = anyKey || byte != 0;
    bool anyButton = (pointer->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
    std::free(keys);     // NOLINT(cppcoreguidelines-no-malloc)
    std::free(pointer);  // NOLINT(cppcoreguidelines-no-malloc)
    return {anyKey, anyButton};
}

TEST_F(InputTest, ReleaseAllLeavesNothingDownAndTheKeymapAsItWas) {
    auto form = formApp(desktop_);
    focus(form.window(), form.window().centreX(), form.window().centreY());
    ASSERT_TRUE(waitUntil([&] { return notesFocused(form); }));
    const std::string keymapBefore = keymap();
    ASSERT_TRUE(poster_.typeText(id(form.window()), "漢字"));
    poster_.setModifiers(
        {KeyModifiers::command, KeyModifiers::shift, KeyModifiers::option, KeyModifiers::control});
    poster_.pressButton(MouseButton::left, {10, 10});
    poster_.pressButton(MouseButton::right, {10, 10});
    EXPECT_EQ(keysAndButtonsDown(x_->get(), x_->root()), std::make_pair(true, true));

    poster_.releaseAll();
    EXPECT_EQ(keysAndButtonsDown(x_->get(), x_->root()), std::make_pair(false, false));
    EXPECT_EQ(keymap(), keymapBefore);
}

TEST_F(InputTest, KeyForFindsTheLayoutsKeyElseTheUsPlace) {
    struct Case {
        const char* layout;
        const char* character;
        std::optional<std::uint16_t> wireCode;
    };
    // Wire codes: 0 A, 6 Z, 16 Y of a US keyboard.
    const Case cases[] = {
        {"us", "a", 0}, {"us", "A", 0},  {"de", "y", 6},   {"de", "z", 16},   {"ru", "ф", 0},
        {"ru", "a", 0}, {"us", "é", {}}, {"us", "ab", {}}, {"us,ru", "ф", 0}, {"us,ru", "z", 6},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(desktop_.run({"setxkbmap", "-rules", "evdev", "-model", "pc105", c.layout}).succeeded());
        EXPECT_EQ(poster_.keyFor(c.character), c.wireCode) << c.character << " on " << c.layout;
    }
}

/// A window of this test's own that records the wheel's clicks on it.
class WheelWindow {
  public:
    explicit WheelWindow(const TestDesktop& desktop)
        : c_(xcb_connect(desktop.displayName().c_str(), nullptr)) {
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 400, 400, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c_, window_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // NOLINT
    }
    ~WheelWindow() { xcb_disconnect(c_); }
    WheelWindow(const WheelWindow&) = delete;
    WheelWindow& operator=(const WheelWindow&) = delete;

    /// The buttons pressed on it, once `count` of them arrived or a second passed.
    std::vector<int> buttons(std::size_t count) {
        std::vector<int> pressed;
        waitUntil(
            [&] {
                while (auto* event = xcb_poll_for_event(c_)) {
                    if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
                        pressed.push_back(reinterpret_cast<xcb_button_press_event_t*>(event)->detail);
                    std::free(event);  // NOLINT(cppcoreguidelines-no-malloc)
                }
                return pressed.size() >= count;
            },
            1s);
        return pressed;
    }

  private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

TEST_F(InputTest, ScrolledPixelsBecomeWheelClicksInTheirDirection) {
    WheelWindow wheel(desktop_);
    poster_.moveCursor({200, 200});
    poster_.scrollPixels(0, 30);
    poster_.scrollPixels(0, 30);    // 60: one click up, 10 left over
    poster_.scrollPixels(0, -100);  // -90: one click down, -40 left over
    poster_.endScroll();
    poster_.scrollPixels(70, 0);   // one click left
    poster_.scrollPixels(-50, 0);  // -30: none
    poster_.scrollLines(-1, 2);
    EXPECT_EQ(wheel.buttons(6), (std::vector<int>{4, 5, 6, 4, 4, 7}));
}

TEST_F(InputTest, PointerWatchReportsThePersonsMouseButNotPostedMotion) {
    platform::x11::X11PointerWatch watch(desktop_.displayName());
    std::atomic<int> reports = 0;
    watch.start([&] { ++reports; });
    person_.moveTo(100, 200);
    ASSERT_TRUE(waitUntil([&] { return reports > 0; }, 5s));

    constexpr int postedMoves = 20;
    reports = 0;
    for (int i = 0; i < postedMoves; ++i) poster_.moveCursor({300.0 + i, 300});
    poster_.pressButton(MouseButton::left, {320, 300});
    poster_.releaseButton(MouseButton::left, {320, 300});
    poster_.scrollLines(0, 2);
    // The person's next move arrives after all that was posted before it. Had the posted input
    // counted, the reports would outnumber the posted moves; the person's own make one or two.
    person_.moveTo(400, 200);
    EXPECT_TRUE(waitUntil([&] { return reports > 0; }, 5s));
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(reports, postedMoves);
}

TEST_F(InputTest, PointerShapeOverTextDiffersFromTheDesktops) {
    desktop_.launch({"xterm", "-T", "shape", "-geometry", "40x10+0+0"});
    auto window = desktop_.waitForWindow("shape", 10s);
    ASSERT_TRUE(window);
    platform::x11::X11CursorShapes shapes(x_, desktop_.displayName());
    poster_.moveCursor({static_cast<double>(desktop_.screenWidth() - 20), desktop_.screenHeight() / 2.0});
    auto desktopShape = shapes.current();
    ASSERT_TRUE(desktopShape);
    poster_.moveCursor({static_cast<double>(window->centreX()), static_cast<double>(window->centreY())});
    std::optional<platform::CursorShape> overText;
    EXPECT_TRUE(waitUntil([&] {
        overText = shapes.current();
        return overText && overText->png != desktopShape->png;
    }));
    ASSERT_TRUE(overText);
    EXPECT_GT(overText->width, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(overText->png.data()) + 1, 3), "PNG");
    // Back over the desktop its own shape comes back, not the one kept from the text.
    poster_.moveCursor({static_cast<double>(desktop_.screenWidth() - 20), desktop_.screenHeight() / 2.0});
    EXPECT_TRUE(waitUntil([&] {
        auto back = shapes.current();
        return back && back->png == desktopShape->png;
    }));
}

}  // namespace
}  // namespace mirl::desktop
