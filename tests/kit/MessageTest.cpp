#include <gtest/gtest.h>

#include <cmath>

#include "kit/wire/Message.h"

namespace mirl {

void PrintTo(const Message& m, std::ostream* out) {
    *out << m.name() << " " << hexString(m.encoded());
}

namespace {

using Kind = Message::DecodeError::Kind;

Message decoded(const Bytes& payload) {
    auto m = Message::decode(payload);
    EXPECT_TRUE(m) << "payload does not decode";
    return m ? *m : Message(msg::RequestWindowList{});
}

/// The payload decoded as the given case, which it must be.
template <class Case>
Case decodedAs(const Bytes& payload) {
    Message m = decoded(payload);
    const Case* c = m.as<Case>();
    EXPECT_TRUE(c) << "decodes as " << m.name();
    return c ? *c : Case{};
}

Kind failure(const Bytes& payload) {
    auto m = Message::decode(payload);
    EXPECT_FALSE(m) << "payload decodes as " << (m ? m->name() : "");
    return m ? Kind::empty : m.error().kind;
}

Bytes plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Message, EncodesTheDocumentedBytes) {
    struct Case {
        Message message;
        Bytes bytes;
    };
    const Case cases[] = {
        {msg::SelectWindow{0x1234}, {0x04, 0x00, 0x00, 0x12, 0x34}},
        {msg::Key{36, KeyModifiers::command}, {0x33, 0x00, 0x24, 0x01}},
        {msg::Drag{Scroll::Phase::began, {0.5f, 0.25f}, {}}, {0x31, 0x01, 0x3F, 0, 0, 0, 0x3E, 0x80, 0, 0}},
        {msg::Hover{}, {0x34}},
        {msg::Caret{{TypingTarget::nothing, std::nullopt, 0}}, {0x17, 0x01}},
        {msg::TypeText{0, ""}, {0x12, 0x00, 0x00}},
        {msg::ShowTerminal{1, 2, 80, 24},
         {0x1D, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 80, 0, 0, 0, 24}},
        {msg::SetTab{"a", true}, {0x2A, 0x01, 'a'}},
        {msg::Icon{"ab", {9}}, {0x1A, 0, 0, 0, 2, 'a', 'b', 9}},
        {msg::Cursor{{7}, 1, 2, 3, 4},
         {0x35, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0, 0x40, 0x80, 0, 0, 7}},
        {msg::Shortcut{"c", KeyModifiers::command}, {0x14, 0x01, 'c'}},
    };
    // A height without a top is not sent.
    EXPECT_EQ(Message(msg::Caret{{TypingTarget::nothing, std::nullopt, 0.7f}}).encoded(),
              (Bytes{0x17, 0x01}));
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.encoded(), c.bytes) << c.message.name();
        EXPECT_EQ(decoded(c.bytes), c.message) << c.message.name();
    }
}

TEST(Message, ReadsOptionalTailsAndIgnoresExtraBytes) {
    Bytes drag = {0x31, 0x01, 0x3F, 0, 0, 0, 0x3E, 0x80, 0, 0};
    EXPECT_EQ(decodedAs<msg::Drag>(drag).modifiers, KeyModifiers{});
    EXPECT_EQ(decodedAs<msg::Drag>(plus(drag, {0x01})).modifiers, KeyModifiers::command);

    EXPECT_FALSE(decodedAs<msg::Hover>({0x34, 1, 2, 3, 4}).point);

    auto caret = decodedAs<msg::Caret>(plus({0x17, 0x01}, Bytes(11, 0x3F))).status;
    EXPECT_FALSE(caret.top);
    EXPECT_EQ(caret.height, 0);
    auto placed =
        decodedAs<msg::Caret>(plus({0x17, 0x02}, {0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0})).status;
    EXPECT_EQ(placed, (CaretStatus{TypingTarget::field, NormalizedPoint{1, 0}, 0.5f}));

    EXPECT_EQ(decoded({0x04, 0, 0, 0x12, 0x34, 0xAA, 0xBB}), Message(msg::SelectWindow{0x1234}));
    EXPECT_EQ(decoded({0x02, 0xFF}), Message(msg::RequestWindowList{}));

    Bytes wide = {0x1D, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x11, 0x70, 0, 0, 0, 24};
    EXPECT_EQ(decodedAs<msg::ShowTerminal>(wide).columns, 65535);

    auto icon = decodedAs<msg::Icon>({0x1A, 0, 0, 0, 0, 1, 2});
    EXPECT_EQ(icon.bundleID, "");
    EXPECT_EQ(icon.png, (Bytes{1, 2}));
}

TEST(Message, RefusesWhatDoesNotDecode) {
    EXPECT_EQ(failure({}), Kind::empty);
    for (int raw : {0, 55, 255}) {
        auto tag = std::uint8_t(raw);
        auto m = Message::decode(Bytes{tag});
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error(), (Message::DecodeError{Kind::unknownType, tag, {}}));
    }
    const Bytes truncated[] = {
        {0x17, 0x03},                                                            // caret target out of range
        {0x0B, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},            // scroll phase 0
        {0x0B, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},            // scroll phase 4
        {0x13, 0x00, 0x00},                                                      // pressKey 0
        {0x13, 0x09, 0x00},                                                      // pressKey 9
        {0x13, 0x01},                                                            // pressKey without modifiers
        {0x05, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9},  // sps runs past the end
        {0x1A, 0, 0, 0, 9, 'a'},   // icon name runs past the end
        {0x04, 0x00, 0x12},        // short window id
        {0x31, 0x01, 0x3F, 0, 0},  // drag without y
    };
    for (const auto& payload : truncated) EXPECT_EQ(failure(payload), Kind::truncated) << int(payload[0]);

    EXPECT_EQ(failure({0x03, '{', '}'}), Kind::json);
    EXPECT_EQ(failure({0x01}), Kind::json);
}

TEST(Message, ReadsTextLeniently) {
    EXPECT_EQ(decodedAs<msg::Error>({0x09, 0xFF, 0xFE}).text, "\uFFFD\uFFFD");
    EXPECT_EQ(decodedAs<msg::WindowList>({0x03, '[', ']'}).windows, std::vector<WindowInfo>{});
}

TEST(Message, ReplacesInvalidUtf8InOutgoingRecords) {
    WindowInfo bad{7, "App\xFF", std::nullopt, "Title \xC3", 10, 20};
    auto m = decoded(Message(msg::WindowList{{bad, {8, "Fine", "org.example", "ok", 1, 1}}}).encoded());
    const auto& windows = m.as<msg::WindowList>()->windows;
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].appName, "App\uFFFD");
    EXPECT_EQ(windows[0].title, "Title \uFFFD");
    EXPECT_EQ(decodedAs<msg::Error>(Message(msg::Error{"x\x80"}).encoded()).text, "x\uFFFD");
}

TEST(Message, ComparesFloatsNumericallyAndTextsByCharacters) {
    float nan = std::nanf("");
    EXPECT_NE(Message(msg::Tap{{nan, 0}}), Message(msg::Tap{{nan, 0}}));
    EXPECT_EQ(Message(msg::Tap{{0.0f, 0}}), Message(msg::Tap{{-0.0f, 0}}));
    EXPECT_EQ(Message(msg::Error{"caf\u00E9"}), Message(msg::Error{"cafe\u0301"}));
    EXPECT_NE(Message(msg::Error{"a"}), Message(msg::Replaced{"a"}));
    // NaN and infinities pass unchanged.
    auto viewport = decodedAs<msg::Viewport>(Message(msg::Viewport{nan, INFINITY}).encoded());
    EXPECT_TRUE(std::isnan(viewport.width));
    EXPECT_TRUE(std::isinf(viewport.height));
}

TEST(Message, EveryCaseSurvivesTheRoundTrip) {
    Hello hello{"Phone", 2, "device-1", Bytes(32, 5), true};
    AwayStatus away{{"100.64.0.1"}, {{"locked", "Locked", "Unlock it.", true}}, false};
    const Message all[] = {
        msg::Hello{hello},
        msg::RequestWindowList{},
        msg::WindowList{{{1, "Editor", "org.example.editor", "notes.txt", 800, 600},
                         {2, "Term", std::nullopt, "", 1, 2}}},
        msg::SelectWindow{42},
        msg::VideoConfig{{1280, 800, {0x67, 1, 2}, {0x68, 3}}},
        msg::VideoFrame{{1'500'000, true, {0, 0, 0, 1, 0x65}}},
        msg::Tap{{0.25f, 0.75f}},
        msg::RequestKeyframe{},
        msg::Error{"Something went wrong."},
        msg::StopStream{},
        msg::Scroll{{Scroll::Phase::changed, {0.5f, 0.5f}, -0.1f, 0.2f}},
        msg::AppList{{{"org.example.a", "A"}}},
        msg::OpenApp{"org.example.a"},
        msg::WindowOpened{{3, "A", "org.example.a", "Untitled", 400, 300}},
        msg::Viewport{390, 844},
        msg::SidebarAvailable{true},
        msg::ToggleSidebar{},
        msg::TypeText{3, "héllo 👋🏽"},
        msg::PressKey{SpecialKey::down, KeyModifiers{std::uint8_t(0xF3)}},
        msg::Shortcut{"s", KeyModifiers::command | KeyModifiers::shift},
        msg::TextFieldTapped{},
        msg::Typing{true},
        msg::Caret{{TypingTarget::field, NormalizedPoint{0.1f, 0.2f}, 0.03f}},
        msg::ReleaseWindow{42},
        msg::RequestIcon{"org.example.a"},
        msg::Icon{"org.example.a", {0x89, 'P', 'N', 'G'}},
        msg::WindowRect{{0, 0.1f, 1, 0.8f}},
        msg::TerminalList{{true, {{5, "zsh"}, {9, "vim"}}}},
        msg::ShowTerminal{0, 100, 80, 24},
        msg::HideTerminal{},
        msg::TerminalShown{5, 10, 20},
        msg::TerminalOutput{5, {'o', 'k', '\n'}},
        msg::TerminalInput{5, {'l', 's', '\r'}},
        msg::ResizeTerminal{5, 120, 40},
        msg::CloseTerminal{5},
        msg::TerminalClosed{5},
        msg::Received{123456789012},
        msg::AwayStatus{away},
        msg::Ping{0x80000001},
        msg::Replaced{"Someone's iPad"},
        msg::TabList{{AppInfo::terminal()}},
        msg::SetTab{"org.example.a", false},
        msg::SharingOff{},
        msg::RequestInstalledApps{},
        msg::InstalledApps{{{"org.example.b", "B"}}},
        msg::SetPrivacy{true},
        msg::PrivacyState{{true, false}},
        msg::TakenBack{},
        msg::Drag{Scroll::Phase::ended, {1, 1}, KeyModifiers::option},
        msg::Click{{0.5f, 0.5f}, 1, 2, KeyModifiers::control},
        msg::Key{8, KeyModifiers::command},
        msg::Hover{NormalizedPoint{0.3f, 0.4f}},
        msg::Cursor{{1, 2, 3}, 16, 16, 1, 1},
        msg::Wheel{{{0.5f, 0.5f}, 0, -3, WheelStep::changed, 0, true}},
    };
    ASSERT_EQ(std::size(all), 54u);
    for (std::size_t i = 0; i < std::size(all); ++i) {
        EXPECT_EQ(all[i].tag(), i + 1);
        EXPECT_EQ(decoded(all[i].encoded()), all[i]) << all[i].name();
    }
}

}  // namespace
}  // namespace mirl
