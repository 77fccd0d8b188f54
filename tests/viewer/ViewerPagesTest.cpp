// The viewer window's pages under the offscreen platform, over the session on fakes: which page,
// title and toolbar each phase shows, the hosts page's lists and field, the pairing page, the
// streaming page's wiring, and the window itself.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "MirlbeamHost/viewer/Banner.h"
#include "MirlbeamHost/viewer/MacRow.h"
#include "MirlbeamHost/viewer/MacsList.h"
#include "MirlbeamHost/viewer/PairMacView.h"
#include "MirlbeamHost/viewer/RemoteMirlView.h"
#include "MirlbeamHost/viewer/StreamingPage.h"
#include "MirlbeamHost/viewer/TabsToolbar.h"
#include "MirlbeamHost/viewer/Viewer.h"
#include "MirlbeamHost/viewer/ViewerLook.h"
#include "MirlbeamHost/viewer/ViewerRoot.h"
#include "MirlbeamHost/viewer/WindowChooser.h"
#include "MirlbeamHost/widgets/Switch.h"
#include "tests/fakes/FakeOwnerCheck.h"
#include "tests/viewer/SessionFixture.h"
#include "tests/widgets/FindWidgets.h"

namespace mirl::test {
namespace {

// Drives the viewer's pages with real widgets over a session whose network, host and decoder are
// fakes. Most tests build a root over the fixture's session, change the session or feed it a host
// message, let the queued work run, and then look at the widgets that result. The current page is
// asked for again after a change of phase, because the root may have put another in its place. The
// last tests build a whole viewer instead, which makes its own session from the same fakes. In
// both groups the widgets must go before the session and fakes they were given.
class NoKeyNames final : public platform::KeyNames {
  public:
    std::optional<std::string> nameOf(std::uint32_t) override { return std::nullopt; }
};

/// A host as the browser finds it on one interface.
platform::ServiceBrowser::Found service(const std::string& name, std::optional<std::string> id,
                                        const std::string& interface = "eth0") {
    // Without an id the record is absent as a whole, not an empty map, which is how a host that
    // announces no id is put to the session.
    std::optional<std::map<std::string, std::string>> txt;
    if (id) txt = std::map<std::string, std::string>{{"id", *id}};
    // The interface goes into the first field alone. Attic on eth0 and on wlan0 gives
    // "Attic._mirlbeam._tcp.local%eth0" and "Attic._mirlbeam._tcp.local%wlan0", with equal name,
    // address, port and record, so one host can be reported twice.
    return {name + "._mirlbeam._tcp.local%" + interface, name, "10.0.0.9", 47800, txt};
}

/// The texts of the visible labels under `widget`, in the order they were made.
std::vector<std::string> texts(const QWidget* widget) {
    std::vector<std::string> out;
    for (auto* label : widget->findChildren<QLabel*>())
        if (label->isVisibleTo(widget) && !label->text().isEmpty())
            out.push_back(label->text().toStdString());
    return out;
}
// The whole text of a single label must match, so a sentence with the wanted words inside it does
// not count.
bool shows(const QWidget* widget, const std::string& text) {
    auto all = texts(widget);
    return std::find(all.begin(), all.end(), text) != all.end();
}
/// The widgets of type W under `in`, in the order they were made. The program's widgets declare no
/// meta-object, so the toolkit's own search would take any widget for one of them.
template <class W>
std::vector<W*> all(const QWidget* in) {
    std::vector<W*> out;
    for (auto* child : in->findChildren<QWidget*>())
        if (auto* w = dynamic_cast<W*>(child); w && w->isVisibleTo(in)) out.push_back(w);
    return out;
}

// Holds the root over the fixture's session. A test pairs its hosts first, then starts the
// session, then makes the root.
class PagesTest : public SessionTest {
  protected:
    void TearDown() override {
        // The root was built on the session, so it goes before the base class takes the session
        // down.
        root.reset();
        SessionTest::TearDown();
    }
    // `own` is the id of this computer, or nothing when it isn't known. The root is shown and
    // settled here, so a test finds the first page already laid out.
    void makeRoot(std::optional<std::string> own = std::nullopt) {
        root = std::make_unique<ViewerRoot>(*session, main, keyNames, std::move(own));
        root->resize(900, 700);
        root->show();
        settle();
    }
    /// Runs the queues and the toolkit's posted work.
    void settle() {
        // The order matters. The session's queues run first, since their work can change widgets;
        // then the toolkit handles its events. processEvents() leaves objects given to
        // deleteLater() alive when no event loop is running, so their deletion is sent by hand,
        // which the checks on vanished widgets rely on. The last run picks up what those steps
        // queued.
        run();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        run();
    }
    /// Connected to a paired host and showing its one window.
    StreamingPage* streamingPage() {
        pair("h1", "Studio", {"10.0.0.5"});
        start();
        makeRoot();
        connected("h1", {{1, "Notes", "org.notes", "Shopping", 100, 100}});
        // The window opened has the id 1 and the fields of the one just listed, so the tab belongs
        // to a window the host really has.
        session->open(WindowInfo{1, "Notes", "org.notes", "Shopping", 100, 100});
        settle();
        return page<StreamingPage>();
    }
    // Null when another page is showing, so the call also tests which page it is. A pointer from
    // it should not be kept over a change of phase.
    template <class Page>
    Page* page() const {
        return dynamic_cast<Page*>(root->page());
    }

    // Declared before `root`, so it is destroyed after it even if TearDown() did not run.
    NoKeyNames keyNames;
    std::unique_ptr<ViewerRoot> root;
};

// Walks one connection through browsing, connecting, choosing and streaming and back again,
// checking page, title and toolbar at each stop.
TEST_F(PagesTest, EachPhaseHasItsPageTitleAndToolbar) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    makeRoot();
    ASSERT_TRUE(page<MacsList>());
    EXPECT_EQ(root->windowTitle(), "Mirlbeam");
    EXPECT_FALSE(root->toolbar());

    session->connect("h1");
    settle();
    ready();
    hostSays(msg::Hello{{"Studio [*]", 2, "h1", std::nullopt, std::nullopt}});
    settle();
    // The name here is the one saved with the pairing. The host has already called itself "Studio
    // [*]", and that name must not show before the connection stands.
    EXPECT_TRUE(shows(root->page(), "Connecting to Studio…"));
    EXPECT_TRUE(root->page()->findChild<QProgressBar*>());
    EXPECT_EQ(root->windowTitle(), "Mirlbeam") << "a name is known, but nothing is connected yet";
    EXPECT_FALSE(root->toolbar());

    // The window list is what completes the connection: after the greeting alone the page was
    // still the connecting one.
    hostSays(msg::WindowList{{{1, "Notes", "org.notes", "Shopping", 100, 100}}});
    settle();
    ASSERT_TRUE(page<WindowChooser>());
    // The toolkit reads "[*]" in a window title as the place for its mark of unsaved changes and
    // takes it out. So the title is read from the platform window, where the text arrives as a
    // person would see it.
    EXPECT_EQ(root->windowHandle()->title(), "Studio [*]") << "the host's name as it is";
    // A guarded pointer, so the same variable can show later that the strip was kept between two
    // pages and deleted after disconnecting.
    QPointer<QWidget> toolbar = root->toolbar();
    ASSERT_TRUE(dynamic_cast<TabsToolbar*>(toolbar.data()));

    session->open(WindowInfo{1, "Notes", "org.notes", "Shopping", 100, 100});
    settle();
    ASSERT_TRUE(page<StreamingPage>());
    EXPECT_EQ(root->toolbar(), toolbar.data()) << "the same strip above the chooser and the tab";

    session->disconnect();
    settle();
    EXPECT_TRUE(page<MacsList>());
    EXPECT_EQ(root->windowTitle(), "Mirlbeam");
    EXPECT_FALSE(toolbar);
    EXPECT_GE(root->minimumSize().width(), 480);
    EXPECT_GE(root->minimumSize().height(), 360);
}

// An empty name from the host is used as it is: the title falls back neither to "Mirlbeam" nor to
// the paired name "Studio". The empty window list still completes the connection.
TEST_F(PagesTest, ChoosingAWindowWithoutANameLeavesTheTitleEmpty) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    makeRoot();
    session->connect("h1");
    run();
    ready();
    hostSays(msg::Hello{{"", 2, "h1", std::nullopt, std::nullopt}});
    hostSays(msg::WindowList{{}});
    settle();
    ASSERT_TRUE(page<WindowChooser>());
    EXPECT_EQ(root->windowTitle(), "");
}

// Goes to the pairing page twice for the same address. On the first visit a wrong code leaves both
// text and a message behind, so the second visit would show either one if it were carried over.
TEST_F(PagesTest, APageShownAgainStartsWithEmptyFields) {
    start();
    makeRoot();
    page<MacsList>()->findChild<QLineEdit*>()->setText("far.example");
    page<MacsList>()->connectToAddress();
    settle();
    auto* pairing = page<PairMacView>();
    ASSERT_TRUE(pairing);
    EXPECT_TRUE(shows(pairing, "Pair with far.example"));
    auto* code = pairing->findChild<QLineEdit*>();
    QTest::keyClicks(code, "nonsense");
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_TRUE(shows(pairing, PairMacView::notACode));
    QTest::keyClick(code, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(page<MacsList>());
    EXPECT_EQ(page<MacsList>()->findChild<QLineEdit*>()->text(), "");

    page<MacsList>()->findChild<QLineEdit*>()->setText("far.example");
    page<MacsList>()->connectToAddress();
    settle();
    ASSERT_TRUE(page<PairMacView>());
    EXPECT_EQ(page<PairMacView>()->findChild<QLineEdit*>()->text(), "");
    EXPECT_FALSE(shows(page<PairMacView>(), PairMacView::notACode));
}

// Calls the view's callbacks directly, in place of real mouse and key events, and compares the
// messages that reach the host.
TEST_F(PagesTest, TheStreamingPageSendsTheViewsInputAndFollowsTheHost) {
    auto* streaming = streamingPage();
    ASSERT_TRUE(streaming);
    auto* view = streaming->view();
    EXPECT_EQ(QApplication::focusWidget(), view) << "keys go to the host at once";
    clearSent();

    // The count is taken before any input, and must be exactly one higher after all the calls
    // below, however many of them there are.
    const auto moves = model().caretMoves;
    view->onClick({0.5F, 0.5F}, 0, 2, KeyModifiers::shift);
    view->onDrag(Scroll::Phase::began, {0.1F, 0.2F}, {});
    view->onWheel(WheelStep{{0.3F, 0.3F}, 0, 1, 0, 0, true});
    view->onHover(std::nullopt);
    view->onKey(36, KeyModifiers::command);
    view->onText(Text("é"));
    view->onSize({640, 480});
    EXPECT_EQ(model().caretMoves, moves + 1);
    EXPECT_EQ(model().mirlSize, (Size{640, 480}));
    std::vector<Message> expected{msg::Click{{0.5F, 0.5F}, 0, 2, KeyModifiers::shift},
                                  msg::Drag{Scroll::Phase::began, {0.1F, 0.2F}, {}},
                                  msg::Wheel{WheelStep{{0.3F, 0.3F}, 0, 1, 0, 0, true}},
                                  msg::Hover{std::nullopt},
                                  msg::Key{36, KeyModifiers::command},
                                  msg::TypeText{0, Text("é")}};
    auto out = sent();
    // Viewport messages are taken out because the new size is checked through the model above.
    // What remains must match in number, order and content.
    std::erase_if(out, [](const Message& m) { return m.as<msg::Viewport>() != nullptr; });
    EXPECT_EQ(out, expected);

    // The other direction: a rectangle from the host reaches the view as soon as the message is
    // handled, with no settling in between.
    hostSays(msg::WindowRect{{0.25F, 0, 0.5F, 1}});
    EXPECT_EQ(view->windowRect(), (PictureRect{0.25F, 0, 0.5F, 1}));
}

// Switches between two tabs and samples one pixel, to tell apart an empty view, a picture kept
// from before and a live one.
TEST_F(PagesTest, ATabShownAgainShowsItsLastPictureUntilItsStreamHasOne) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    makeRoot();
    WindowInfo shopping{1, "Notes", "org.notes", "Shopping", 100, 100};
    WindowInfo recipes{2, "Notes", "org.notes", "Recipes", 100, 100};
    connected("h1", {shopping, recipes});
    // Sends the configuration before the frame, and both again for each new stream. Every picture
    // has the same content, so a change of colour can come only from the view's state.
    auto picture = [&] {
        hostSays(msg::VideoConfig{{64, 48, fakeSps, fakePps}});
        hostSays(msg::VideoFrame{{0, true, fakeFrame(7)}});
        settle();
    };
    // Fetches the page on every call, since selecting a tab may bring a different one.
    auto middle = [&] {
        QImage shot = page<StreamingPage>()->view()->grab().toImage();
        return shot.pixelColor(shot.rect().center());
    };
    session->open(shopping);
    settle();
    ASSERT_TRUE(page<StreamingPage>());
    const QColor blank = middle();
    picture();
    const QColor grey = middle();
    // Stops the test if picture and blank look alike, because the later comparisons would then
    // prove nothing.
    ASSERT_NE(grey, blank);

    // A new tab has no picture of its own yet.
    session->open(recipes);
    settle();
    EXPECT_EQ(middle(), blank);

    // The front tab is the one opened first, Shopping, whose picture was drawn before Recipes was
    // opened.
    session->select(model().tabs.front().id);
    settle();
    auto* view = page<StreamingPage>()->view();
    EXPECT_EQ(middle(), grey) << "the tab's last picture stands in";
    EXPECT_FALSE(view->layout()) << "and takes no input";
    picture();
    // The kept picture and the live one have the same colour, so the pixel can't tell them apart.
    // The layout does: it is missing while the old picture stands in and there once this stream's
    // own frame has come.
    EXPECT_TRUE(view->layout());
    EXPECT_EQ(middle(), grey);
}

// Sets and clears the session's error and expects the banner to come and go at once, without
// settling.
TEST_F(PagesTest, TheBannerHangsBelowTheTopOfThePictureWhileThereIsAProblem) {
    auto* streaming = streamingPage();
    ASSERT_TRUE(streaming);
    EXPECT_FALSE(streaming->banner());
    session->setLastError(Text("Notes <b>quit</b>"));
    auto* banner = streaming->banner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text(), "Notes <b>quit</b>");
    // Plain text keeps the tags in a message as visible characters instead of turning them into
    // bold type.
    EXPECT_EQ(banner->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    EXPECT_EQ(banner->y(), Banner::topGap);
    // One pixel of slack covers the rounding when the two widths can't be halved evenly.
    EXPECT_NEAR(banner->geometry().center().x(), streaming->width() / 2, 1);
    EXPECT_LT(banner->width(), streaming->width() / 2) << "as wide as its text";
    session->setLastError(std::nullopt);
    EXPECT_FALSE(streaming->banner());
}

// Measures sharpness on a grab of the whole page, which holds the picture and the banner drawn
// over it.
TEST_F(PagesTest, TheBannerFrostsThePictureUnderItAndLeavesTheRestSharp) {
    auto* streaming = streamingPage();
    ASSERT_TRUE(streaming);
    auto* view = streaming->view();
    // A checkerboard of single pixels at the view's own size, which is drawn pixel for pixel.
    decoders.state->checkered = true;
    // The size is set before the configuration is sent, so the frame is made at it. A picture of
    // another size would be scaled, which smears single pixels into grey and spoils the measure of
    // sharpness.
    decoders.state->width = view->width();
    decoders.state->height = view->height();
    hostSays(msg::VideoConfig{{view->width(), view->height(), fakeSps, fakePps}});
    hostSays(msg::VideoFrame{{0, true, fakeFrame(7)}});
    session->setLastError(Text("Notes quit"));
    settle();
    auto* banner = streaming->banner();
    ASSERT_TRUE(banner);

    // The largest step of grey between neighbours along a row, around the banner's middle.
    const QImage shot = streaming->grab().toImage();
    const int middle = banner->geometry().center().x();
    // Compares forty pairs of neighbours in row `y`. Alternating dark and light pixels give steps
    // near the full range of 255, while a blurred board averages out to nearly equal greys and
    // steps near 0.
    auto roughness = [&](int y) {
        int most = 0;
        for (int x = middle - 20; x < middle + 20; ++x)
            most = std::max(most, std::abs(qGray(shot.pixel(x, y)) - qGray(shot.pixel(x + 1, y))));
        return most;
    };
    EXPECT_GT(roughness(banner->geometry().bottom() + 20), 200) << "the picture is sharp";
    // Three pixels below the banner's top edge is still above its words, whose own edges would
    // count as large steps.
    EXPECT_LT(roughness(banner->y() + 3), 12) << "but not under the banner, above its words";
}

// Reads the list from the page anew each time: paired hosts by the id on their cards, other hosts
// nearby by the number of their rows.
class MacsListTest : public PagesTest {
  protected:
    MacsList* list() const { return page<MacsList>(); }
    std::vector<std::string> cards() const {
        std::vector<std::string> out;
        for (auto* card : all<MacRow>(list())) out.push_back(card->mac().id);
        return out;
    }
    std::size_t hostRows() const { return all<HostRow>(list()).size(); }
};

TEST_F(MacsListTest, ShowsPairedHostsAsCardsAndOthersNearbyButNeverThisComputer) {
    start();
    makeRoot("self");
    EXPECT_TRUE(shows(list(), MacsList::lookingText));

    pair("self", "This One");
    pair("h1", "Studio");
    pair("h2", "Office");
    // The session is made again so that it starts with the three pairings in place. The root goes
    // first because it refers to the old session.
    root.reset();
    session.reset();
    start();
    makeRoot("self");
    // Attic and Old are each found on two networks at once, and each is one host.
    browser.report({service("Studio", "h1"), service("Self", "self"), service("Attic", "h3"),
                    service("Attic", "h3", "wlan0"), service("Old", std::nullopt),
                    service("Old", std::nullopt, "wlan0")});
    settle();
    EXPECT_EQ(cards(), (std::vector<std::string>{"h1", "h2"}));
    EXPECT_EQ(hostRows(), 2U) << "Attic, and the one without an id, once each";
    EXPECT_TRUE(shows(list(), "On This Network"));
    EXPECT_FALSE(shows(list(), MacsList::lookingText));
    auto* studio = all<MacRow>(list()).at(0);
    EXPECT_TRUE(shows(studio, MacRow::nearbyText));
    EXPECT_TRUE(shows(all<MacRow>(list()).at(1), MacRow::awayText));

    // The host that went away: its card stays, its caption changes, the card is the same widget.
    browser.report({service("Attic", "h3")});
    settle();
    EXPECT_EQ(all<MacRow>(list()).at(0), studio);
    EXPECT_TRUE(shows(studio, MacRow::awayText));
    EXPECT_EQ(hostRows(), 1U);
}

TEST_F(MacsListTest, ExplainsTheTroubleAndTheProblemAboveTheCards) {
    pair("h1", "Studio", {"10.0.0.5"});
    start();
    makeRoot();
    session->connect("h1");
    // The dialled host never answers. Moving the clock on by the full waiting time ends the
    // attempt and brings back the list with the trouble to explain.
    advance(Session::giveUpAway);
    session->setLastError(Text("Something <i>odd</i>"));
    settle();
    ASSERT_TRUE(page<MacsList>());
    EXPECT_TRUE(shows(list(), "Studio isn't answering"));
    EXPECT_TRUE(shows(list(), model().trouble->advice.str()));
    // Found by its exact text, tags included, so an error that holds markup must be shown letter
    // for letter.
    auto* problem = named<QLabel>(list(), "Something <i>odd</i>", Among::showing);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->textFormat(), Qt::PlainText);
    session->setLastError(std::nullopt);
    EXPECT_FALSE(named<QLabel>(list(), "Something <i>odd</i>", Among::showing));
}

TEST_F(MacsListTest, TheAddressFieldConnectsOnReturnOrTheButtonAndSpacesDoNothing) {
    pair("h1", "Studio", {"10.0.0.5"});
    pair("h2", "Office", {"10.0.0.6"});
    start();
    makeRoot();
    auto* field = named<QLineEdit>(list(), "Tailscale address, like 100.101.102.103", Among::showing);
    auto* button =
        named<QPushButton>(list()->findChild<QLineEdit*>()->parentWidget(), "Connect", Among::showing);
    ASSERT_TRUE(field && button);
    EXPECT_FALSE(button->isEnabled());
    QTest::keyClicks(field, "   ");
    // Three spaces are enough to enable the button, which looks only for text. That they make no
    // address is decided on connecting, so the click dials nothing and the page stays.
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_TRUE(dialled.empty());
    EXPECT_TRUE(page<MacsList>());

    field->setText(" 10.0.0.6 ");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_EQ(dialledTo.size(), 1U);
    EXPECT_EQ(dialledTo[0].host, "10.0.0.6");
}

TEST_F(MacsListTest, ACardConnectsSwitchesPrivacyAndForgetsItsHost) {
    pair("h1", "Studio", {"10.0.0.5"});
    pair("h2", "Office", {"10.0.0.6"});
    start();
    makeRoot();
    auto* card = all<MacRow>(list()).at(0);
    auto* privacy = all<Switch>(card).at(0);
    ASSERT_EQ(privacy->accessibleName(), "Privacy mode");
    EXPECT_FALSE(privacy->isChecked());
    // Switched from the keyboard, which needs the focus first. The choice is saved under a key
    // ending in the host's id, so each host has its own.
    privacy->setFocus();
    QTest::keyClick(privacy, Qt::Key_Space);
    EXPECT_TRUE(defaults.boolean("privacy.h1"));
    EXPECT_TRUE(privacy->isChecked());

    auto* more = named<QToolButton>(card, "More", Among::showing);
    ASSERT_TRUE(more);
    auto* menu = more->findChild<QMenu*>();
    auto* forget = menu->actions().at(0);
    EXPECT_EQ(forget->text(), "Forget This Mac");
    // A destructive item: its words are red.
    const QImage drawn = menu->grab().toImage();
    const QColor red = look::colour(look::problem);
    bool reddened = false;
    for (int y = 0; y < drawn.height() && !reddened; ++y)
        for (int x = 0; x < drawn.width() && !reddened; ++x) {
            QColor c = drawn.pixelColor(x, y);
            // Each channel may be off by up to 40, since smoothed letter edges blend with the
            // background. One pixel close enough to the red ends the search.
            reddened = std::abs(c.red() - red.red()) < 40 && std::abs(c.green() - red.green()) < 40 &&
                       std::abs(c.blue() - red.blue()) < 40;
        }
    EXPECT_TRUE(reddened) << "Forget This Mac is not drawn as a destructive item";
    // The card should be deleted along with its host, and a guarded pointer can be asked about
    // that afterwards.
    QPointer<MacRow> gone = card;
    forget->trigger();
    settle();
    EXPECT_FALSE(gone);
    EXPECT_EQ(cards(), std::vector<std::string>{"h2"});

    // With Studio forgotten, the first card is Office's.
    QTest::mouseClick(named<QPushButton>(all<MacRow>(list()).at(0), "Connect", Among::showing),
                      Qt::LeftButton);
    settle();
    settle();
    // The identity offered to the host must come from Office's own secret, which shows that the
    // card connects with the right pairing.
    EXPECT_EQ(keys.back(), model().paired.mac(std::string("h2"))->secret.id());
    EXPECT_TRUE(shows(root->page(), "Connecting to Office…"));
}

TEST_F(PagesTest, ThePairingPageChecksTheCodeAndExplainsARefusalWhereItWasTyped) {
    start();
    makeRoot();
    // Describes the host as the session will see it, with the same name, address and port as the
    // report below. It serves only to work out the refusal text expected at the end.
    Target target{"Attic", {"10.0.0.9", 47800, std::string("svc")}, std::nullopt, std::nullopt, true};
    browser.report({service("Attic", std::nullopt)});
    settle();
    session->connect(model().hosts.at(0));
    settle();
    auto* pairing = page<PairMacView>();
    ASSERT_TRUE(pairing);
    auto* code = named<QLineEdit>(pairing, "XXXX-XXXX-XXXX-…", Among::showing);
    auto* pairButton = named<QPushButton>(pairing, "Pair", Among::showing);
    ASSERT_TRUE(code && pairButton);
    EXPECT_FALSE(pairButton->isEnabled());
    // The button is disabled while the field is empty, but Return goes round it and runs the
    // check, which shows the message and dials nothing.
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_TRUE(shows(pairing, PairMacView::notACode)) << "Return in the empty field still checks";
    EXPECT_TRUE(dialled.empty());

    const auto secret = PairingSecret(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // Typed in lower case with spaces, where the placeholder shows capitals and dashes. It must
    // still be read as the sixteen bytes above, which the comparison of ids confirms.
    code->setText("000g 40r4 0m30 e209 185g r38e 1yz0");
    EXPECT_TRUE(pairButton->isEnabled());
    QTest::mouseClick(pairButton, Qt::LeftButton);
    settle();
    ASSERT_EQ(keys.size(), 1U);
    EXPECT_EQ(keys.back(), secret.id());
    transport().report(Transport::State::failed, LinkError::tls("bad key"));
    settle();
    // Fetched again, because the page left the screen while the connection was tried. The refused
    // code is gone from its field.
    pairing = page<PairMacView>();
    ASSERT_TRUE(pairing) << "the refusal comes back to the code";
    EXPECT_TRUE(shows(pairing, Session::refusalText(target, true).str()));
    EXPECT_EQ(named<QLineEdit>(pairing, "XXXX-XXXX-XXXX-…", Among::showing)->text(), "");
}

// Owns a whole viewer in place of a root, on the fixture's fakes for network, clock and settings.
class ViewerTest : public SessionTest {
  protected:
    void TearDown() override {
        viewer.reset();
        SessionTest::TearDown();
    }
    void makeViewer() {
        viewer = std::make_unique<Viewer>(
            main, defaults,
            Viewer::Platform{net, watch, decode,
                             [this](LinkParameters parameters, HostPort to) -> std::shared_ptr<Transport> {
                                 // Records each dial where the fixture's helpers look, so that
                                 // ready() and hostSays() also work on connections made by the
                                 // viewer's own session. The parameters must carry TLS settings,
                                 // since the identity is read from them unchecked.
                                 dialled.push_back(std::make_shared<FakeTransport>());
                                 dialledTo.push_back(to);
                                 keys.push_back(parameters.tls->clientIdentity());
                                 return dialled.back();
                             },
                             browser, path, keyboard, decoders, ownerCheck, keyNames, temp / "support",
                             temp / "icons", [] { return std::optional<std::string>("Desk"); },
                             [] { return std::vector<std::string>{}; }},
            [] { return MirlTheme::Appearance::light; });
    }
    // Takes the smaller of content and usable screen for width and height separately, so the
    // expectation also holds on a small offscreen screen.
    QSize fullSize() const {
        return QSize(Viewer::contentWidth, Viewer::contentHeight)
            .boundedTo(QGuiApplication::primaryScreen()->availableSize());
    }

    FakeOwnerCheck ownerCheck;
    NoKeyNames keyNames;
    std::unique_ptr<Viewer> viewer;
};

TEST_F(ViewerTest, OpensAtItsRememberedSizeUnlessThatWasNarrowAndBringsAnOpenWindowForward) {
    struct Case {
        const char* saved;
        QSize size;
    };
    const QSize full = fullSize();
    // A saved frame reads as x, y, width and height. A width of 499 is too narrow and gives the
    // full size, 600 by 400 is taken as it is, and text that can't be read counts as nothing
    // saved.
    const Case cases[] = {
        {nullptr, full}, {"10 10 499 700", full}, {"5 5 600 400", {600, 400}}, {"nonsense", full}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved ? c.saved : "nothing");
        if (c.saved)
            defaults.setString(Viewer::frameKey, c.saved);
        else
            defaults.remove(Viewer::frameKey);
        makeViewer();
        viewer->show();
        QWidget* window = viewer->window();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), c.size);
        EXPECT_EQ(window->windowTitle(), "Mirlbeam");
        const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Halving odd sizes can shift the centre, so up to four pixels across and down together
        // are allowed.
        EXPECT_LE((window->geometry().center() - middle).manhattanLength(), 4)
            << "centred, also when a place was remembered";
        window->resize(700, 500);
        window->move(3, 4);
        viewer->show();
        EXPECT_EQ(viewer->window(), window);
        EXPECT_EQ(window->size(), QSize(700, 500)) << "an open window keeps its size and place";
        EXPECT_EQ(window->pos(), QPoint(3, 4));
        viewer.reset();
        run();
    }
}

// Connects through the viewer's own session, closes the window, and opens it again on that same
// session.
TEST_F(ViewerTest, ClosingEndsTheVisitButKeepsTheSessionAndItsHosts) {
    pair("h1", "Studio", {"10.0.0.5"});
    // The pairing is saved before this, so the viewer's session finds Studio when it starts.
    makeViewer();
    viewer->setOwnHostID("self");
    viewer->show();
    session.reset();  // The fixture's own session is not used here.
    Session* first = viewer->session();
    ASSERT_TRUE(first);
    first->connect("h1");
    run();
    ready();
    hostSays(msg::Hello{{"Studio", 2, "h1", std::nullopt, std::nullopt}});
    hostSays(msg::WindowList{{}});
    ASSERT_TRUE(first->model().phase.isConnected());
    ASSERT_TRUE(defaults.contains("resume"));

    QPointer<QWidget> window = viewer->window();
    window->resize(800, 520);
    window->close();
    QApplication::processEvents();
    run();
    EXPECT_FALSE(viewer->window());
    EXPECT_EQ(first->model().phase, (Phase{Phase::Browsing{}}));
    // Closing removes the note to resume but keeps the host's tabs, so the next visit remembers
    // them without connecting by itself.
    EXPECT_FALSE(defaults.contains("resume"));
    EXPECT_TRUE(defaults.contains("tabs.h1"));
    // Only the size at the end of the saved frame is compared, as the place depends on the screen.
    EXPECT_NE(defaults.string(Viewer::frameKey).value_or("").find(" 800 520"), std::string::npos);
    QApplication::processEvents();
    EXPECT_FALSE(window) << "the window is let go";

    viewer->show();
    EXPECT_EQ(viewer->session(), first);
    EXPECT_EQ(viewer->window()->size(), QSize(800, 520));
    EXPECT_EQ(first->model().paired.all().size(), 1U);
    // Ten seconds pass with the window open again, and the single dial is still the one from the
    // first visit.
    advance(10s);
    EXPECT_EQ(dialled.size(), 1U) << "no resuming by itself";
}

TEST_F(ViewerTest, EndingRightAfterACloseTakesThePagesDownBeforeTheSession) {
    makeViewer();
    viewer->show();
    QPointer<QWidget> window = viewer->window();
    // No events run between the close and end(), so a window waiting for its deferred deletion
    // would still be there. end() has to delete it itself, before the session goes.
    window->close();  // As the toolkit closes every window when the program quits.
    viewer->end();
    EXPECT_FALSE(window);
    EXPECT_FALSE(viewer->session());
    // Delivers whatever is still posted, which must not reach the pages or the session any more.
    QApplication::processEvents();
}

}  // namespace
}  // namespace mirl::test
