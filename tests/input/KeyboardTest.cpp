// Keys and text: the pieces text goes out in, line breaks, deletions, the focus they need, and the
// caret reports and reveals that follow.

#include "MirlbeamHost/input/Caret.h"
#include "tests/input/InjectorFixture.h"

namespace mirl {
namespace {

using Strings = std::vector<std::string>;

class KeysTest : public InjectorTest {
  protected:
    void type(std::uint16_t deleting, std::string text) {
        injector->keyboard(stream, [deleting, text](Keyboard& keys) { keys.type(deleting, text); });
        run();
    }
};

TEST_F(KeysTest, TextGoesOutInPiecesThatNeverSplitACharacter) {
    type(3, "");
    EXPECT_EQ(posted(), (Strings{"key 51 0", "key 51 0", "key 51 0"}));

    // A carriage return and a line feed together are one line break, typed as Shift-Return.
    type(0, "ab\r\ncd\u2028e");
    EXPECT_EQ(posted(), (Strings{"type ab", "key 36 2", "type cd", "key 36 2", "type e"}));

    type(0, std::string(45, 'x'));
    EXPECT_EQ(posted(),
              (Strings{"type " + std::string(20, 'x'), "type " + std::string(20, 'x'), "type xxxxx"}));

    // Nineteen units and a flag of four: the flag starts the next piece.
    type(0, std::string(19, 'y') + "\U0001F1E9\U0001F1EA");
    EXPECT_EQ(posted(), (Strings{"type " + std::string(19, 'y'), "type \U0001F1E9\U0001F1EA"}));

    // Deletions stop at five thousand.
    type(65535, "");
    EXPECT_EQ(posted().size(), std::size_t(Keyboard::maxDeletions));
}

TEST_F(KeysTest, KeysGoOnlyToTheSharedAppWhileTheScreenIsUnlocked) {
    // The focus went to another app between the focusing and the typing.
    poster.onPost = nullptr;
    windows.add({.id = 9, .pid = 77, .frame = {0, 0, 50, 50}});
    injector->keyboard(stream, [this](Keyboard& keys) {
        poster.focus = 77;
        keys.type(0, "secret");
        keys.press(36, {});
    });
    run();
    EXPECT_TRUE(poster.linesStarting("type").empty());
    EXPECT_TRUE(poster.linesStarting("key").empty());

    poster.focus = appPid;
    lock.locked = true;
    type(0, "secret");
    EXPECT_TRUE(poster.linesStarting("type").empty());
}

TEST_F(KeysTest, WithTerminalsOffNoKeyGoesToAnAppThatOpenedATerminal) {
    std::vector<InputInjector::Stream> reached;
    injector->onShell = [&](const InputInjector::Stream& s) { reached.push_back(s); };
    windows.window(windowID).givesShell = true;
    type(0, "ls\n");
    EXPECT_TRUE(posted().empty());
    ASSERT_EQ(reached.size(), 1U);
    EXPECT_EQ(reached[0], stream);

    // A long text stops once its app has opened one meanwhile, within a tenth of a second.
    windows.window(windowID).givesShell = false;
    Duration start = slept;
    duringSleep = [&] {
        if (slept - start >= 50ms) windows.window(windowID).givesShell = true;
    };
    type(0, std::string(20000, 'x'));
    EXPECT_LT(posted().size(), std::size_t((InputInjector::shellRecheck + 50ms) / Keyboard::keyPause) + 2);
    EXPECT_EQ(reached.size(), 2U);

    // With terminals allowed the keys go.
    duringSleep = nullptr;
    injector->allowShells(true);
    type(0, "ls");
    EXPECT_EQ(posted(), (Strings{"type ls"}));
    EXPECT_EQ(reached.size(), 2U);
}

TEST_F(KeysTest, KeysWaitForAFocusThatTheWindowManagerGivesLate) {
    // A busy window manager gives the app the focus a while after it was activated.
    poster.focus = 77;
    duringSleep = [this] {
        if (slept >= InputInjector::focusPause + 200ms) poster.focus = appPid;
    };
    type(0, "ab");
    EXPECT_EQ(posted(), Strings{"type ab"});
    // The app took in its new focus before the keys; flowing keys wait for nothing.
    EXPECT_EQ(poster.awaits, 1);
    type(0, "c");
    EXPECT_EQ(posted(), Strings{"type c"});
    EXPECT_EQ(poster.awaits, 1);

    // A focus that never comes drops the action's keys after one wait, with no pause after each.
    duringSleep = nullptr;
    poster.focus = 77;
    slept = {};
    type(0, "a\nb");
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(slept, InputInjector::focusPause + InputInjector::focusPatience);
}

TEST_F(KeysTest, AnAppThatStopsAnsweringIsNotWaitedForAgain) {
    // The app stops in the middle of a text: the piece that finds it silent is not typed, and the
    // rest of the text is dropped without another wait.
    poster.onPost = [this](const std::string& line) {
        if (line.starts_with("type")) poster.silent = true;
    };
    type(0, std::string(45, 'x') + "\n" + "yz");
    EXPECT_EQ(posted(), Strings{"type " + std::string(20, 'x')});

    // Later actions, a key or a text, go nowhere and wait for nothing, neither for the focus nor for
    // the app, however long the pause before them was.
    slept = {};
    advance(InputInjector::typingFlow + 1s);
    int awaits = poster.awaits;
    injector->keyboard(stream, [](Keyboard& keys) { keys.press(36, {}); });
    type(0, "later");
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(poster.awaits, awaits);
    EXPECT_LE(slept, 2 * InputInjector::focusPause);

    // Once it answers again, text goes in as before.
    poster.silent = false;
    poster.onPost = nullptr;
    type(0, "back");
    EXPECT_EQ(posted(), Strings{"type back"});

    // An app that let an accessibility call time out does not get waited for by its keys either.
    accessibility.silent.push_back(appPid);
    awaits = poster.awaits;
    type(0, "x");
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(poster.awaits, awaits);
}

TEST_F(KeysTest, TheWindowIsFocusedAgainOnlyWhenTypingPaused) {
    type(0, "a");
    EXPECT_EQ(windows.activated.size(), 1U);
    advance(2s);
    type(0, "b");
    EXPECT_EQ(windows.activated.size(), 1U);
    advance(InputInjector::typingFlow + 1ms);
    type(0, "c");
    EXPECT_EQ(windows.activated.size(), 2U);
    // Losing the focus refocuses at once.
    poster.focus = 77;
    type(0, "d");
    EXPECT_EQ(windows.activated.size(), 3U);
}

TEST_F(KeysTest, AShortcutPressesTheKeyOfItsLowerCaseCharacter) {
    injector->keyboard(stream, [](Keyboard& keys) {
        for (const char* text : {"C", "c", "cv", "é"})
            if (auto code = keys.keyCode(text)) keys.press(*code, KeyModifiers::command);
    });
    run();
    EXPECT_EQ(posted(), (Strings{"key 8 1", "key 8 1"}));
}

TEST_F(KeysTest, TypingReportsTheCaretAndRevealsItWhenItLeftTheWindow) {
    // A caret whose middle is 10 points below the window's top, in a text area taller than half the
    // window: the reveal scrolls its middle to 45 % of the window's height.
    focusTextArea({400, 105, 2, 10}, {100, 100, 1000, 800});
    int scrolls = 0;
    poster.onPost = [&](const std::string& line) {
        if (line.rfind("pixels", 0) != 0) return;
        ++scrolls;
        accessibility.element(*focused).caret = Rect{400, 455, 2, 10};
    };
    injector->setTyping(stream);
    advance(InputInjector::focusPause + InputInjector::caretFirstReport);
    ASSERT_EQ(carets.size(), 1U);
    EXPECT_EQ(carets[0].target, TypingTarget::field);
    ASSERT_TRUE(carets[0].top);
    EXPECT_FLOAT_EQ(carets[0].top->y, 5.0F / 800);
    EXPECT_FLOAT_EQ(carets[0].height, 10.0F / 800);

    advance(InputInjector::firstReveal - InputInjector::caretFirstReport);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(poster.linesStarting("pixels"), (Strings{"pixels 0,350"}));
    EXPECT_EQ(poster.log.back(), "move 5,5");  // The cursor came back after the scroll.

    // Typing off: no more reports, and the later reveal only reports.
    injector->setTyping(nullptr);
    std::size_t reports = carets.size();
    advance(5s);
    EXPECT_EQ(carets.size(), reports + 1);  // The reveal at 1.8 s.
    EXPECT_EQ(scrolls, 1);
}

TEST_F(KeysTest, ACaretThatScrollingCannotMoveIsLeftAlone) {
    focusTextArea({400, 105, 2, 10}, {100, 100, 1000, 800});
    injector->setTyping(stream);
    advance(InputInjector::focusPause + InputInjector::firstReveal);
    EXPECT_EQ(poster.linesStarting("pixels").size(), 1U);  // Tried once, then remembered as stuck.
    advance(InputInjector::secondReveal - InputInjector::firstReveal + 1s);
    EXPECT_EQ(poster.linesStarting("pixels").size(), 1U);
    // While the person uses their own mouse, a reveal only reports, wherever the caret is.
    tap({0.5F, 0.5F});  // Starts the watch of the person's mouse.
    accessibility.element(*focused).caret = Rect{400, 120, 2, 10};
    watch.personMoves();
    std::size_t reports = carets.size();
    type(0, "x");
    advance(InputInjector::revealDelay + InputInjector::focusPause);
    EXPECT_EQ(poster.linesStarting("pixels").size(), 1U);
    EXPECT_GT(carets.size(), reports);
}

TEST(CaretProbe, TellsFieldsFromOtherElements) {
    test::FakeAccessibility accessibility;
    constexpr std::int32_t pid = 5;
    struct Case {
        platform::AccessibleRole role;
        bool editable;
        std::optional<Rect> caret;
        TypingTarget target;
    };
    const Case cases[] = {
        {platform::AccessibleRole::textField, false, std::nullopt, TypingTarget::field},
        {platform::AccessibleRole::textArea, false, Rect{1, 2, 1, 14}, TypingTarget::field},
        {platform::AccessibleRole::other, true, Rect{1, 2, 1, 14}, TypingTarget::field},
        {platform::AccessibleRole::other, true, std::nullopt, TypingTarget::nothing},
        {platform::AccessibleRole::button, false, Rect{1, 2, 1, 14}, TypingTarget::nothing},
        // A "caret" as tall as a page is none.
        {platform::AccessibleRole::other, true, Rect{1, 2, 1, 400}, TypingTarget::nothing},
    };
    EXPECT_EQ(Caret::probe(accessibility, pid).target, TypingTarget::unknown);
    // A focused element that says nothing of itself is there, and takes no text that anyone can tell.
    auto mute = accessibility.add(pid, {.role = platform::AccessibleRole::textArea});
    accessibility.apps[pid].focused = mute;
    accessibility.remove(mute);
    EXPECT_EQ(Caret::probe(accessibility, pid), (Caret{TypingTarget::nothing, std::nullopt, std::nullopt}));
    for (const auto& c : cases) {
        auto element =
            accessibility.add(pid, {.role = c.role, .frame = Rect{0, 0, 100, 20}, .isEditable = c.editable});
        accessibility.element(element).caret = c.caret;
        accessibility.apps[pid].focused = element;
        auto caret = Caret::probe(accessibility, pid);
        EXPECT_EQ(caret.target, c.target) << describe(caret);
        EXPECT_EQ(caret.frame, (Rect{0, 0, 100, 20}));
    }
}

}  // namespace
}  // namespace mirl
