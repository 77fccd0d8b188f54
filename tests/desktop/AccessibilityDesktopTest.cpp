// Accessibility over the real accessibility bus of the test desktop, with a real Qt app (the form app)
// and a real GTK app (mousepad): apps found by their process, their windows (a bare widget among
// them), menu bars with their items' titles, shortcuts and ticks, a menu item pressed with its menu
// closed, the focused text area and its caret as typing moves it, and the session's switch that Qt
// apps need.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>

#include "kit/wire/Input.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/dbus/SdBus.h"
#include "tests/desktop/FormWindow.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {
namespace {

using platform::AccessibleElement;
using platform::AccessibleInfo;
using platform::AccessibleRole;
using platform::AtspiAccessibility;

/// The test's own calls go to the desktop's session bus, where the accessibility bus is found.
struct SessionBusOf {
    // Changes the environment of the whole test process, replacing an address already there. It
    // has to run before anything here opens the session bus, so the fixtures declare it straight
    // after the desktop.
    explicit SessionBusOf(const TestDesktop& desktop) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", desktop.environment().at("DBUS_SESSION_BUS_ADDRESS").c_str(), 1);
    }
};

/// The first element below `root` (itself included) whose name is `name`, depth first.
std::optional<AccessibleElement> find(platform::Accessibility& accessibility, const AccessibleElement& root,
                                      std::string_view name, int depth = 12) {
    // An element that does not answer is no match, but its children are still searched.
    auto info = accessibility.info(root);
    if (info && info->name == name) return root;
    // Bounds the search: with the default, the root and twelve levels below it are read.
    if (depth == 0) return std::nullopt;
    for (const auto& child : accessibility.children(root))
        if (auto found = find(accessibility, child, name, depth - 1)) return found;
    return std::nullopt;
}

std::vector<std::string> names(platform::Accessibility& accessibility, const AccessibleElement& parent) {
    std::vector<std::string> found;
    // Children that do not answer are left out, so the list can be shorter than the number of
    // children.
    for (const auto& child : accessibility.children(parent))
        if (auto info = accessibility.info(child)) found.push_back(info->name);
    return found;
}

/// Every element below `root` with its info, as a dump of a whole menu bar reads it.
int walk(platform::Accessibility& accessibility, const AccessibleElement& root) {
    // Counts the elements that answer. Unlike `find` it has no depth limit.
    int count = accessibility.info(root) ? 1 : 0;
    for (const auto& child : accessibility.children(root)) count += walk(accessibility, child);
    return count;
}

double milliseconds(Duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

template <typename Body>
Duration timed(Body&& body) {
    // The steady clock is not moved by changes to the system time, which would spoil a
    // measurement.
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::steady_clock::now() - start;
}

/// The app's element, once it has registered with the accessibility bus.
AccessibleElement registered(platform::Accessibility& accessibility, int pid) {
    std::optional<AccessibleElement> app;
    // The assignment inside the condition keeps the answer of the last poll, so `app` is filled
    // once the wait succeeds. The failure is thrown because an ASSERT needs a function that
    // returns nothing, and this one also serves as a member's initialiser.
    if (!eventually([&] { return (app = accessibility.application(pid)).has_value(); }))
        throw std::runtime_error("the app never appeared on the accessibility bus");
    return *app;
}

bool inside(const Rect& inner, const Rect& outer) {
    // Edges may touch: a rectangle lies inside itself.
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

// The members are built in the order they stand in, and the tests need it: the desktop, the bus
// address, the accessibility object that turns the switch on, the form app, and last the wait for
// the app to register. They are destroyed the other way round, so the desktop outlives the rest.
class QtAppAccessibility : public ::testing::Test {
  protected:
    TestDesktop desktop;
    SessionBusOf sessionBus{desktop};
    /// Before the app starts, so that the app finds the switch on.
    std::optional<AtspiAccessibility> accessibility{std::in_place, 1.0};
    FormWindow form{desktop, "com.example.form"};
    AccessibleElement app = registered(*accessibility, form.process().pid());
};

TEST_F(QtAppAccessibility, FindsTheAppItsWindowAndItsMenuBarsItems) {
    auto info = accessibility->info(app);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->role, AccessibleRole::application);
    EXPECT_EQ(accessibility->application(::getpid()), std::nullopt) << "the test itself describes nothing";

    auto windows = accessibility->windows(form.process().pid());
    ASSERT_EQ(windows.size(), 1U);
    auto window = accessibility->info(windows[0]);
    // Checked with ASSERT since the lines below read through both optionals.
    ASSERT_TRUE(window && window->frame);
    EXPECT_EQ(window->role, AccessibleRole::window);
    EXPECT_EQ(window->name, "Form");
    // The window server's frame and the app's own agree.
    EXPECT_EQ(window->frame->x, form.window().x);
    EXPECT_EQ(window->frame->width, form.window().width);

    auto bar = accessibility->menuBar(form.process().pid());
    ASSERT_TRUE(bar);
    EXPECT_EQ(accessibility->info(*bar)->role, AccessibleRole::menuBar);
    EXPECT_EQ(names(*accessibility, *bar), (std::vector<std::string>{"File", "Edit", "View"}));

    struct Item {
        std::string name;
        std::string key;
        KeyModifiers modifiers;
        bool checked;
    };
    // The three rows cover an item with a shortcut, one without, and one with a tick. They are
    // looked up from the menu bar with no menu opened first.
    for (const Item& expected :
         {Item{"Copy", "C", KeyModifiers::command, false}, Item{"Hide Sidebar", "", {}, false},
          Item{"Show Tabs Vertically", "", {}, true}}) {
        auto item = find(*accessibility, *bar, expected.name);
        ASSERT_TRUE(item) << expected.name;
        auto about = accessibility->info(*item);
        ASSERT_TRUE(about);
        EXPECT_EQ(about->role, AccessibleRole::menuItem) << expected.name;
        EXPECT_EQ(about->shortcutKey, expected.key) << expected.name;
        EXPECT_EQ(about->shortcutModifiers, expected.modifiers.raw()) << expected.name;
        EXPECT_EQ(about->isChecked, expected.checked) << expected.name;
        EXPECT_TRUE(about->isEnabled) << expected.name;
    }

    int elements = 0;
    // The time is printed and not checked, so a slow machine does not fail the test.
    auto took = timed([&] { elements = walk(*accessibility, *bar); });
    std::cout << "a walk through the Qt app's menu bar: " << elements << " elements in " << milliseconds(took)
              << " ms\n";
}

TEST_F(QtAppAccessibility, ABareWidgetShownAsAWindowIsOneOfItsWindows) {
    form.command("bare");
    auto shown = desktop.waitForWindow("Bare", 10s);
    ASSERT_TRUE(shown);
    std::optional<AccessibleElement> bare;
    // Polled again although the window is already on screen: the window server and the
    // accessibility bus learn of it separately, and one says nothing about the other.
    ASSERT_TRUE(eventually([&] {
        for (const auto& window : accessibility->windows(form.process().pid()))
            if (accessibility->info(window)->name == "Bare") bare = window;
        return bare.has_value();
    })) << "the bare window is not among the app's windows";
    // The form's main window and the bare one.
    EXPECT_EQ(accessibility->windows(form.process().pid()).size(), 2U);
    auto info = accessibility->info(*bare);
    ASSERT_TRUE(info && info->frame);
    EXPECT_EQ(info->frame->x, shown->x);
    EXPECT_EQ(info->frame->width, shown->width);
    // Its focused field is found through it, as the caret and the typing target are.
    std::optional<AccessibleElement> focused;
    EXPECT_TRUE(eventually([&] {
        focused = accessibility->focusedElement(form.process().pid());
        return focused && accessibility->info(*focused)->name == "Bare field";
    }));
}

TEST_F(QtAppAccessibility, PressesAMenuItemWhoseMenuIsClosed) {
    auto bar = accessibility->menuBar(form.process().pid());
    ASSERT_TRUE(bar);
    // The item is named after what a press will do, so the name itself shows the state: after the
    // press it reads "Show Sidebar".
    auto toggle = find(*accessibility, *bar, "Hide Sidebar");
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(accessibility->press(*toggle));
    // The app's own output proves that the action ran; the result of `press` alone says only that
    // the request was taken.
    EXPECT_TRUE(eventually([&] {
        return form.process().output().find("sidebar hidden") != std::string::npos;
    })) << form.process().output();
    // Asks the same element again: it stays valid when the item's name changes.
    EXPECT_TRUE(eventually([&] { return accessibility->info(*toggle)->name == "Show Sidebar"; }));
    EXPECT_FALSE(accessibility->press(*bar)) << "a menu bar has no action";
    // An object path on the app's own connection that leads to no element: the press reports
    // failure and does not throw.
    EXPECT_FALSE(accessibility->press({app.bus, "/org/a11y/atspi/accessible/gone"}));
}

TEST_F(QtAppAccessibility, FollowsTheFocusAndTheCaretInPoints) {
    form.command("focus notes");
    std::optional<AccessibleElement> focused;
    // The command reaches the app in its own time, so the focus is polled until it arrives at the
    // field.
    ASSERT_TRUE(eventually([&] {
        focused = accessibility->focusedElement(form.process().pid());
        return focused && accessibility->info(*focused)->name == "Notes";
    }));
    auto notes = accessibility->info(*focused);
    EXPECT_EQ(notes->role, AccessibleRole::textArea);
    EXPECT_TRUE(notes->isEditable);
    // Qt 6.4 does not hand out its object names as identifiers.
    EXPECT_EQ(notes->identifier, std::nullopt);
    ASSERT_TRUE(notes->frame);
    auto took = timed([&] { focused = accessibility->focusedElement(form.process().pid()); });
    std::cout << "the focused element of the Qt app found in " << milliseconds(took) << " ms\n";

    Person person(desktop);
    // Types `more`, then waits until the form reports `notesText`, the whole text and not the part
    // just added. Without that wait the caret could be read before the app had handled the keys.
    auto typed = [&](std::string_view more, const std::string& notesText) {
        person.type(more);
        EXPECT_TRUE(eventually([&] { return form.contents().notes == notesText; })) << form.contents().notes;
        return accessibility->caretBounds(*focused);
    };
    auto short_ = typed("ab", "ab");
    auto long_ = typed("cdef", "abcdef");
    auto nextLine = typed("\n", "abcdef\n");
    ASSERT_TRUE(short_ && long_ && nextLine);
    // Four more characters on the same line move the caret right and leave its height on the page
    // unchanged.
    EXPECT_GT(long_->x, short_->x);
    EXPECT_EQ(long_->y, short_->y);
    // Qt 6.4 places every character of a later paragraph on the first line, so only the caret after a
    // line break at the end shows the next line here; the GTK test follows the caret down.
    EXPECT_GT(nextLine->y, long_->y);
    // At the start of a line the caret stands left of where it was after two characters.
    EXPECT_LT(nextLine->x, short_->x);
    for (const auto& caret : {*short_, *long_, *nextLine}) {
        EXPECT_TRUE(inside(caret, *notes->frame));
        EXPECT_GT(caret.height, 0);
    }

    // A second object on the same app with a scale of 2. It divides what the app reports by that
    // scale, so a frame at 100 with a scale of 1 is at 50 here.
    AtspiAccessibility doubled(2.0);
    auto halved = doubled.info(*focused)->frame;
    ASSERT_TRUE(halved);
    // Compared for exact equality, which works because halving a binary floating-point number
    // loses nothing at these sizes.
    EXPECT_EQ(*halved, (Rect{notes->frame->x / 2, notes->frame->y / 2, notes->frame->width / 2,
                             notes->frame->height / 2}));
    // Nothing was typed since `nextLine` was read, so the caret is still where it was then.
    auto halvedCaret = doubled.caretBounds(*focused);
    ASSERT_TRUE(halvedCaret);
    EXPECT_EQ(*halvedCaret,
              (Rect{nextLine->x / 2, nextLine->y / 2, nextLine->width / 2, nextLine->height / 2}));
}

TEST_F(QtAppAccessibility, AnAppThatHangsCostsOneTimeoutUntilItAnswersAgain) {
    int pid = form.process().pid();
    // Fetched while the app still answers, because a stopped app yields no windows and the `info`
    // calls below need an element.
    auto window = accessibility->windows(pid).at(0);
    EXPECT_TRUE(accessibility->isAnswering(pid));
    // A stopped process keeps its bus connection, so requests to it are not refused but go
    // unanswered, as with an app that hangs.
    form.process().signal(SIGSTOP);
    std::optional<AccessibleElement> focused;
    auto took = timed([&] { focused = accessibility->focusedElement(pid); });
    EXPECT_EQ(focused, std::nullopt);
    // Two waits of half a second in a row would already break this limit.
    EXPECT_LT(took, 1s) << "longer than one timeout of half a second";
    // It is not waited for again: every later request, of any kind, fails at once.
    EXPECT_FALSE(accessibility->isAnswering(pid));
    // Fifteen requests have 200 ms between them, so a single further wait of half a second would
    // show.
    took = timed([&] {
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(accessibility->info(window), std::nullopt);
            EXPECT_TRUE(accessibility->windows(pid).empty());
            EXPECT_EQ(accessibility->focusedElement(pid), std::nullopt);
        }
    });
    EXPECT_LT(took, 200ms);
    // The checks since the stop are EXPECTs, which do not leave the test when they fail, so the
    // app is continued in any case.
    form.process().signal(SIGCONT);
    // The app needs a moment to answer again, so this is polled. The element fetched before the
    // stop is still good afterwards.
    EXPECT_TRUE(eventually([&] { return accessibility->isAnswering(pid); }));
    EXPECT_TRUE(accessibility->info(window).has_value());
}

/// The session's accessibility switch, as the launcher of the accessibility bus says.
std::optional<bool> accessibilitySwitch() {
    // Opens a connection of its own on each call, so the answer does not depend on the object
    // under test.
    auto bus = platform::openSessionBus(2s);
    if (!bus) return std::nullopt;
    // An int and not a bool, since sd-bus writes a D-Bus boolean as an int; a smaller variable
    // would be overrun.
    int enabled = 0;
    platform::BusError error;
    // A property that cannot be read gives nothing, which is not equal to false, so the checks for
    // "off" fail too when the launcher does not answer.
    if (sd_bus_get_property_trivial(bus->get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status",
                                    "IsEnabled", error.get(), 'b', &enabled) < 0)
        return std::nullopt;
    return enabled != 0;
}

// Stands outside the fixture, whose own accessibility object would have turned the switch on
// before the first check.
TEST(QtAppSwitch, IsOnWhileTheObjectLivesAndPutBackAfter) {
    TestDesktop desktop;
    SessionBusOf sessionBus{desktop};
    EXPECT_EQ(accessibilitySwitch(), false);
    {
        // The inner block ends this object's life before the last check, which needs its
        // destructor to have run.
        AtspiAccessibility accessibility(1.0);
        EXPECT_EQ(accessibilitySwitch(), true);
    }
    EXPECT_EQ(accessibilitySwitch(), false);
}

// As in the Qt fixture, the order of the members matters: the bus address comes before the
// accessibility object, and that before the app.
class GtkAppAccessibility : public ::testing::Test {
  protected:
    TestDesktop desktop;
    SessionBusOf sessionBus{desktop};
    AtspiAccessibility accessibility{1.0};
    // Without its server mode mousepad does not hand its window to another instance, so the
    // process started here is the one that owns the window and its menus.
    Process& mousepad = desktop.launch({"mousepad", "--disable-server"});
    // Empty when the window does not show in time. An initialiser cannot use ASSERT, so the test
    // checks it in its first line.
    std::optional<ClientWindow> window = desktop.waitForWindow("Mousepad", 10s);
    AccessibleElement app = registered(accessibility, mousepad.pid());
};

TEST_F(GtkAppAccessibility, ReadsTheMenuBarAndFollowsTheCaretDown) {
    ASSERT_TRUE(window);
    auto bar = accessibility.menuBar(mousepad.pid());
    ASSERT_TRUE(bar);
    auto menus = names(accessibility, *bar);
    // Guards the next line, which steps three places into the list.
    ASSERT_GE(menus.size(), 3U);
    // Only the first three menus are compared, so menus after them do not matter to the test.
    EXPECT_EQ(std::vector(menus.begin(), menus.begin() + 3),
              (std::vector<std::string>{"File", "Edit", "Search"}));
    struct Item {
        std::string name;
        std::string key;
        KeyModifiers modifiers;
    };
    // The rows cover two modifiers together, a function key with none, and a named key with one.
    for (const Item& expected :
         {Item{"New Window", "N", {KeyModifiers::command, KeyModifiers::shift}},
          Item{"Fullscreen", "F11", {}}, Item{"Line Up", "Up", KeyModifiers::option}}) {
        auto item = find(accessibility, *bar, expected.name);
        ASSERT_TRUE(item) << expected.name;
        auto about = accessibility.info(*item);
        EXPECT_EQ(about->role, AccessibleRole::menuItem) << expected.name;
        EXPECT_EQ(about->shortcutKey, expected.key) << expected.name;
        EXPECT_EQ(about->shortcutModifiers, expected.modifiers.raw()) << expected.name;
    }
    int elements = 0;
    auto took = timed([&] { elements = walk(accessibility, *bar); });
    std::cout << "a walk through the GTK app's menu bar: " << elements << " elements in "
              << milliseconds(took) << " ms\n";

    std::optional<AccessibleElement> focused;
    ASSERT_TRUE(
        eventually([&] { return (focused = accessibility.focusedElement(mousepad.pid())).has_value(); }));
    // Looked up again for the timing, so that the wait for the first focus is not counted.
    took = timed([&] { focused = accessibility.focusedElement(mousepad.pid()); });
    std::cout << "the focused element of the GTK app found in " << milliseconds(took) << " ms\n";
    auto text = accessibility.info(*focused);
    ASSERT_TRUE(text && text->frame);
    EXPECT_EQ(text->role, AccessibleRole::textArea);

    Person person(desktop);
    person.type("abc");
    std::optional<Rect> first, second;
    // The caret has to be more than 10 points right of the text area's edge, which shows that the
    // typed letters have reached it. Each poll reads `first` anew, so it ends as the position that
    // passed.
    ASSERT_TRUE(eventually(
        [&] { return (first = accessibility.caretBounds(*focused)) && first->x > text->frame->x + 10; }));
    // The second line has six letters against three, so its end lies further right as well as
    // lower.
    person.type("\nxyzuvw");
    // Both conditions are needed: right after the line break the caret is already lower, but still
    // at the left edge.
    ASSERT_TRUE(eventually([&] {
        return (second = accessibility.caretBounds(*focused)) && second->y > first->y && second->x > first->x;
    })) << "the caret went to ("
        << (second ? second->x : -1) << ", " << (second ? second->y : -1) << ")";
    EXPECT_TRUE(inside(*second, *text->frame));
}

}  // namespace
}  // namespace mirl::desktop
