// The menu panel's view over a scripted model, drawn off screen: what each state of the model shows,
// what each control calls, that outside text never widens the panel nor pushes it off the screen, and
// that every control has a name and works from the keyboard.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <map>

#include "MirlbeamHost/shell/ConnectedCard.h"
#include "MirlbeamHost/shell/MenuPanel.h"
#include "MirlbeamHost/shell/PanelRows.h"
#include "MirlbeamHost/shell/PanelTexts.h"
#include "MirlbeamHost/shell/PanelView.h"
#include "MirlbeamHost/widgets/Appearance.h"
#include "MirlbeamHost/widgets/ElidedLabel.h"
#include "MirlbeamHost/widgets/PanelRow.h"
#include "MirlbeamHost/widgets/PanelStyle.h"
#include "MirlbeamHost/widgets/Style.h"
#include "MirlbeamHost/widgets/Switch.h"
#include "tests/widgets/FindWidgets.h"

namespace mirl {
namespace {

using Problem = AwayStatus::Problem;
using test::Among;

// The title is built from the id, so problem("power") reads "Problem power". `blocksNow` stays
// false unless a test is about a problem that stops connections from away.
Problem problem(const char* id, bool blocksNow = false) {
    return {Text(id), Text(std::string("Problem ") + id), Text("Some advice on what to do."), blocksNow};
}

// The round trip of 34 ms and the 58 frames a second are fixed, and the tests below expect them
// word for word in "Viewing Notes · 34 ms · 58 fps".
HostServer::Activity device(std::vector<AppInfo> tabs = {}, std::vector<AppInfo> others = {}) {
    return {"Test Phone", "Notes", 34, 58, std::move(tabs), std::move(others)};
}

PairedPhone phone(const std::string& name, const std::string& id) {
    return {Text(name), Text(id), PairingSecret::random(), {800'000'000}, {}};
}

AppInfo app(const std::string& id, const std::string& name) {
    return {Text(id), Text(name)};
}

// The tests script the plain fields, the model reads them through its functions, and a PanelView
// draws the model. What the controls ask for comes back as words in `calls`, so one comparison
// checks which actions ran, with what argument and in what order.
struct MenuPanelTest : testing::Test {
    /// The program's own style, as its windows have it.
    static void SetUpTestSuite() { QApplication::setStyle(new MirlStyle); }

    // Each action just writes down its name, and its argument where it has one. Nothing changes in
    // the scripted state: after "share off" the model still says sharing is on until a test
    // changes the field behind it.
    MenuPanelTest() {
        auto& a = model.actions;
        a.close = [this] { calls.push_back("close"); };
        a.pair = [this] { calls.push_back("pair"); };
        a.forget = [this](const PairedPhone& phone) { calls.push_back("forget " + phone.name); };
        a.share = [this](bool on) { calls.push_back(on ? "share on" : "share off"); };
        a.fix = [this](const Problem& p) { calls.push_back("fix " + p.id); };
        a.allowRecording = [this] { calls.push_back("allowRecording"); };
        a.allowControl = [this] { calls.push_back("allowControl"); };
        a.showSettings = [this] { calls.push_back("showSettings"); };
        a.setUpAway = [this] { calls.push_back("setUpAway"); };
        a.disconnect = [this] { calls.push_back("disconnect"); };
        a.setTab = [this](const std::string& id, bool on) {
            calls.push_back("tab " + id + (on ? " on" : " off"));
        };
        a.openViewer = [this] { calls.push_back("openViewer"); };
        a.quit = [this] { calls.push_back("quit"); };
    }

    /// A fresh view of the model as it is now, laid out.
    PanelView& show() {
        // The model is refreshed before the view is built, so the first layout already has the
        // fields the test has just set. Calling this again destroys the former view, so buttons
        // and rows found in that one must not be used afterwards.
        model.refresh();
        // The image function gives an empty pixmap for every app, which keeps the tests
        // independent of the icons on the machine. The last function logs each size the view asks
        // its window to take.
        view = std::make_unique<PanelView>(
            model, [](const std::string&, int) { return QPixmap(); },
            [this](QSize size) { sizes.push_back(size); });
        view->show();
        settle();
        return *view;
    }
    /// The view as drawn, for a person to look at after the run.
    void keep(const std::string& state) {
        // The folder is made under the working directory of the run. Nothing compares the
        // pictures, so a picture that cannot be saved fails no test.
        auto folder = std::filesystem::current_path() / "panel-screenshots";
        std::filesystem::create_directories(folder);
        view->grab().save(QString::fromStdString((folder / (state + ".png")).string()));
    }
    // Handling one event can post another, for instance a layout request after a widget was shown
    // or changed. The second round takes up what the first one left behind.
    void settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    /// The first showing widget of type `T` named `name`.
    template <class T = QWidget>
    T* named(const QString& name) {
        // The search is limited to showing widgets and gives null when there is none, so tests can
        // also use it to state that a control is absent.
        return test::named<T>(view.get(), name, Among::showing);
    }
    PanelRow* row(const QString& title) { return named<PanelRow>(title); }
    // The search goes over plain widgets and picks the rows with dynamic_cast, which works by C++
    // type and does not need PanelRow to have a Qt meta object of its own. Titles come in the
    // order of the widget tree, which the tests compare with the order on the panel.
    std::vector<QString> rowTitles() {
        std::vector<QString> titles;
        for (auto* widget : view->rows()->findChildren<QWidget*>())
            if (auto* r = dynamic_cast<PanelRow*>(widget)) titles.push_back(r->content().title);
        return titles;
    }
    // A failed ASSERT leaves this helper alone, not the test that called it: the failure is
    // recorded and the test goes on. The click may make the view replace its widgets, so after it
    // `button` is not touched again.
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }

    // These fields are what the model sees of the world. They are declared before it, so they
    // exist when it is built and outlive it.
    std::map<std::string, bool> defaults;
    std::optional<HostServer::Activity> activity;
    std::vector<PairedPhone> phones;
    std::optional<AwayStatus> away;
    bool canRecord = true, canControl = true;
    int refreshes = 0;
    // The functions capture the fixture and look at its fields at each call, not when the model is
    // made. Changing a field and then calling model.refresh() is therefore all a test needs. A key
    // missing from `defaults` reads as false, so sharing starts out as not paused.
    PanelModel model{{
        [this](const char* key) { return defaults.contains(key) && defaults.at(key); },
        [this] {
            // Counted so that a test can tell that opening the panel refreshed the model by
            // itself.
            ++refreshes;
            return activity;
        },
        [this] { return phones; },
        [] { return false; },
        [this] { return away; },
        [] { return AwayCheck::Locking{}; },
        [] {},
        [this] { return canRecord; },
        [this] { return canControl; },
        [] { return false; },
        [] { return false; },
    }};
    std::vector<std::string> calls;
    std::vector<QSize> sizes;
    // Declared after the model because the view holds on to it: members are destroyed in reverse
    // order, so the view goes first.
    std::unique_ptr<PanelView> view;
};

// The wording and colours are plain functions of their arguments, so they are checked here without
// a fixture or a window.
TEST(PanelTexts, FollowTheModel) {
    using panel::sharingSubtitle;
    EXPECT_EQ(panel::sharingTitle(false), "Sharing is off");
    EXPECT_EQ(sharingSubtitle(false, true, {}), "No device can connect");
    EXPECT_EQ(sharingSubtitle(true, false, {}), "Reachable at home");
    // A problem that does not block right now leaves the Mac reachable from away. With `blocksNow`
    // set, as in the next line, the text falls back to home alone, even though the second argument
    // is still true.
    EXPECT_EQ(sharingSubtitle(true, true, {problem("login")}), "Reachable at home and away");
    EXPECT_EQ(sharingSubtitle(true, true, {problem("locked", true)}), "Reachable at home");

    auto full = device();
    // The lines run from longest to shortest, each dropping the last part of the one before. The
    // card later picks the first that fits.
    EXPECT_EQ(panel::activityLines(full),
              (std::vector<std::string>{"Viewing Notes · 34 ms · 58 fps", "Viewing Notes · 34 ms",
                                        "Viewing Notes"}));
    // Without an app there is nothing to shorten, so a single line is left.
    EXPECT_EQ(panel::activityLines({"Phone", {}, {}, {}, {}, {}}),
              std::vector<std::string>{"Choosing a window"});
    full.milliseconds = 119;
    // Colours are compared by address, which tells which entry of the theme was chosen even if two
    // entries had the same value. The limit lies between 119 and 120 ms, and a round trip not yet
    // measured counts as good rather than as a warning.
    EXPECT_EQ(&panel::qualityColour(full), &MirlTheme::good);
    full.milliseconds = 120;
    EXPECT_EQ(&panel::qualityColour(full), &MirlTheme::fair);
    full.milliseconds.reset();
    EXPECT_EQ(&panel::qualityColour(full), &MirlTheme::good);

    struct Case {
        bool checked;
        std::vector<Problem> problems;
        std::string summary;
        const MirlTheme::Colour* colour;
    };
    // "filevault" counts as a note and "power" as something to fix. Once there is something to
    // fix, notes are left out of the number: the two together give "1 to fix", not 2. Before the
    // first check the text is "Checking…", but the colour follows the empty list and is already
    // that of success.
    for (const auto& c : std::vector<Case>{
             {false, {}, "Checking…", &MirlTheme::success},
             {true, {}, "All good", &MirlTheme::success},
             {true, {problem("filevault"), problem("power")}, "1 to fix", &MirlTheme::warning},
             {true, {problem("filevault")}, "1 note", &MirlTheme::secondary},
             {true, {problem("filevault"), problem("filevault")}, "2 notes", &MirlTheme::secondary},
         }) {
        EXPECT_EQ(panel::reachabilitySummary(c.checked, c.problems), c.summary);
        EXPECT_EQ(&panel::reachabilityColour(c.problems), c.colour) << c.summary;
    }
    EXPECT_EQ(panel::fixTitle("power"), "Open Energy Settings");
    EXPECT_EQ(panel::fixTitle("login"), "Turn On Open at Login");
    EXPECT_EQ(panel::fixTitle("tailscale"), "Open Tailscale");
    // No title means no button: this problem can be explained but not fixed from the panel.
    EXPECT_FALSE(panel::fixTitle("filevault"));
}

TEST_F(MenuPanelTest, WithoutADeviceShowsTheStatusLineAndTheRows) {
    model.setStatus("Waiting for an iPhone or iPad");
    show();
    EXPECT_EQ(view->title()->text(), "Sharing is on");
    EXPECT_TRUE(view->sharingSwitch()->isChecked());
    EXPECT_EQ(view->card()->statusLabel()->text(), "Waiting for an iPhone or iPad");
    EXPECT_FALSE(view->card()->disconnectButton());
    // isVisibleTo asks whether the section itself is hidden within the view, whatever the state of
    // the window around it.
    EXPECT_FALSE(view->apps()->isVisibleTo(view.get()));
    EXPECT_EQ(rowTitles(), (std::vector<QString>{"Pair an iPhone or iPad…", "Reachability check",
                                                 "Set Up Away from Home…", "Settings…"}));
    // `away` is still unset, which means that no check has finished. The row then has no list to
    // open, hence no chevron.
    EXPECT_EQ(row("Reachability check")->content().detail, "Checking…");
    EXPECT_FALSE(row("Reachability check")->chevron());
    EXPECT_EQ(view->width(), PanelView::panelWidth);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().width(), PanelView::panelWidth);

    // The rows that act close the panel first; the list rows do not.
    click(row("Settings…"));
    // While there is no result yet, this click leaves no trace in `calls`. Quit and the switch
    // each add a single word without "close" before it, whereas "Settings…" adds two. The switch
    // was on, so the click asks for "share off".
    click(row("Reachability check"));
    click(row("Quit Mirlbeam"));
    click(view->sharingSwitch());
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "showSettings", "quit", "share off"}));

    defaults["viewer"] = true;
    // Now a check has finished without problems, and its first field is filled. That field, not
    // the mere presence of a status, turns "Set Up Away from Home…" into "Away from Home…": other
    // tests leave it empty and still see the first wording.
    away = AwayStatus{{Text("100.64.0.1")}, {}, {}};
    show();
    EXPECT_EQ(rowTitles().front(), "Open Another Mac…");
    EXPECT_TRUE(row("Away from Home…"));
    EXPECT_EQ(row("Reachability check")->content().detail, "All good");
}

TEST_F(MenuPanelTest, AConnectedDeviceShowsItsCardAndTabs) {
    activity =
        device({AppInfo::terminal(), app("org.example.notes", "Notes")}, {app("org.example.mail", "Mail")});
    show();
    EXPECT_EQ(view->card()->deviceLabel()->text(), "Test Phone");
    // The longest line that fits: all three parts, then two, then the app alone.
    auto* line = view->card()->detailLine();
    // The accessible name keeps the whole line at every width, so a screen reader loses nothing
    // when the drawn text is shortened.
    EXPECT_EQ(line->accessibleName().toStdString(), "Viewing Notes · 34 ms · 58 fps");
    // The widths are measured in the label's own font, so the test does not depend on the fonts
    // installed. Four pixels are spare, too few for the next part, so "Viewing Notes · 34 ms" is
    // shown without its frame rate.
    for (const auto& [width, shown] : std::vector<std::pair<int, std::string>>{
             {400, "Viewing Notes · 34 ms · 58 fps"},
             {line->fontMetrics().horizontalAdvance("Viewing Notes · 34 ms") + 4, "Viewing Notes · 34 ms"},
             {line->fontMetrics().horizontalAdvance("Viewing Notes") + 4, "Viewing Notes"}}) {
        line->resize(width, line->height());
        EXPECT_EQ(line->shownText().toStdString(), shown);
    }
    click(view->card()->disconnectButton());
    EXPECT_EQ(calls, std::vector<std::string>{"disconnect"});

    // The terminals' row only shows; another app's row closes its tab and says so.
    EXPECT_FALSE(named<QAbstractButton>(QString::fromStdString(AppInfo::terminal().name)));
    auto* notes = named<QAbstractButton>("Notes");
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->toolTip().contains("Close Notes's tab on Test Phone"));
    click(notes);
    // The action was just written down and `activity` still lists the tab, so the section and its
    // button are there as before.
    ASSERT_TRUE(view->apps()->chooseButton());
    EXPECT_EQ(view->apps()->chooseButton()->accessibleName(), "Choose more apps…");
    // Below the rows of tabs the button is indented by an icon and the space after it. The end of
    // this test shows the other case, where no row stands above it and the padding alone remains.
    EXPECT_EQ(view->apps()->chooseButton()->mapTo(view.get(), QPoint()).x(),
              PanelView::padding + TabApps::iconSide + TabApps::rowSpacing);
    // Triggering the action runs it without popping the menu up. Mail is the one entry, as it is
    // the one app without a tab.
    view->apps()->chooseMenu()->actions().front()->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"disconnect", "tab org.example.notes off",
                                               "tab org.example.mail on"}));

    // A new round trip is shown in place: the focused button stays.
    view->card()->disconnectButton()->setFocus();
    // Comparing the pointers afterwards shows that the card was updated and not rebuilt; a new
    // button would have lost the keyboard focus each time the round trip changed.
    auto* before = view->card()->disconnectButton();
    activity->milliseconds = 150;
    model.refresh();
    settle();
    EXPECT_EQ(view->card()->disconnectButton(), before);
    // The start is compared and not the whole, because the frame rate may or may not fit at the
    // label's present width.
    EXPECT_TRUE(view->card()->detailLine()->shownText().startsWith("Viewing Notes · 150 ms"));

    // Only apps to choose: the menu starts at the edge.
    activity = device({}, {app("org.example.mail", "Mail")});
    // No show() here: the view that is already open has to follow the model's refresh by itself,
    // including tabs that vanish.
    model.refresh();
    settle();
    EXPECT_EQ(view->apps()->chooseButton()->accessibleName(), "Choose apps…");
    EXPECT_EQ(view->apps()->chooseButton()->mapTo(view.get(), QPoint()).x(), PanelView::padding);
}

TEST_F(MenuPanelTest, WarningsProblemsAndDevicesActAsTheirRowsSay) {
    canRecord = false;
    canControl = false;
    // One problem of each kind: the first has no button and counts as a note, the second can be
    // fixed.
    away = AwayStatus{{}, {problem("filevault"), problem("power", true)}, {}};
    phones = {phone("First", "a"), phone("Second", "b")};
    show();
    // Both warnings have a button with the same text, "Open…". The accessible description is what
    // tells them apart, for these checks as for a screen reader.
    auto opens = view->findChildren<QPushButton*>();
    std::vector<QString> described;
    for (auto* b : opens)
        if (b->text() == "Open…") described.push_back(b->accessibleDescription());
    EXPECT_EQ(described, (std::vector<QString>{"Allow Screen Recording", "Allow Accessibility"}));
    keep("permissions-missing");

    auto* devices = row("Paired devices");
    ASSERT_TRUE(devices);
    EXPECT_EQ(devices->content().detail, "2");
    EXPECT_EQ(devices->chevron()->objectName(), "chevron-right");
    click(devices);
    settle();
    // The row is looked up again instead of using `devices`, as opening the list may have replaced
    // the rows.
    EXPECT_EQ(row("Paired devices")->chevron()->objectName(), "chevron-down");
    auto* forget = named<QPushButton>("Forget…");
    ASSERT_TRUE(forget);
    // Each phone has its own "Forget…" button, described by the phone's name. The search gives the
    // first one, which belongs to the first phone.
    EXPECT_EQ(forget->accessibleDescription(), "First");

    click(row("Reachability check"));
    settle();
    EXPECT_EQ(row("Reachability check")->content().detail, "1 to fix");
    // Only the energy problem has a button, and it leaves the panel open.
    std::vector<QString> fixes;
    // The list of devices is still open, so its buttons have to be left out to see those of the
    // problems.
    for (auto* b : view->rows()->findChildren<QPushButton*>())
        if (b->text() != "Forget…") fixes.push_back(b->text());
    EXPECT_EQ(fixes, std::vector<QString>{"Open Energy Settings"});
    click(named<QPushButton>("Open Energy Settings"));
    click(named<QPushButton>("Forget…"));
    click(named<QPushButton>("Open…"));
    // Fixing a problem comes without "close", while forgetting a device and opening a permission
    // close the panel before they act. The order matters: "close" has to stand before the action's
    // own word.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"fix power", "close", "forget First", "close", "allowRecording"}));

    // Granting one permission removes its warning at the next refresh.
    canRecord = true;
    model.refresh();
    settle();
    described.clear();
    for (auto* b : view->findChildren<QPushButton*>())
        if (b->text() == "Open…") described.push_back(b->accessibleDescription());
    EXPECT_EQ(described, std::vector<QString>{"Allow Accessibility"});
}

TEST_F(MenuPanelTest, OutsideTextNeitherWidensNorOverflows) {
    std::string longName(400, 'W');
    // Read as rich text this would turn bold, lose its entity and ask for an image. Shown as plain
    // text it keeps every character.
    std::string markup = "<b>Bold</b> &amp; <img src=x>";
    std::vector<AppInfo> tabs;
    // Even numbers get the markup and odd ones the 400 wide letters, so both kinds stand side by
    // side. The apps without a tab, below, all have the long name, which the menu has to shorten.
    for (int i = 0; i < 100; ++i)
        tabs.push_back(app("org.example.app" + std::to_string(i), i % 2 ? longName : markup));
    std::vector<AppInfo> others;
    for (int i = 0; i < 300; ++i) others.push_back(app("org.example.more" + std::to_string(i), longName));
    activity = device(tabs, others);
    activity->device = longName;
    activity->app = longName;
    for (int i = 0; i < 60; ++i) phones.push_back(phone(i % 2 ? longName : markup, std::to_string(i)));
    show();
    // The list of devices is opened too, so that its 60 rows take part in the checks of width and
    // height.
    click(row("Paired devices"));
    settle();
    keep("long-names-and-lists");
    EXPECT_EQ(view->width(), PanelView::panelWidth);
    for (auto* widget : view->findChildren<QWidget*>()) {
        if (auto* label = dynamic_cast<ElidedLabel*>(widget)) {
            // The point is the label's right edge, moved into the view's coordinates. Checking the
            // view's width alone would miss a label that sticks out and is cut off.
            EXPECT_LE(label->mapTo(view.get(), QPoint(label->width(), 0)).x(),
                      PanelView::panelWidth - PanelView::padding);
        }
    }
    for (auto* label : view->findChildren<QLabel*>())
        if (!label->text().isEmpty()) {
            // A QLabel guesses the format unless told otherwise and would draw text that looks
            // like markup as rich text. Each label that shows something must therefore have been
            // set to plain text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    EXPECT_EQ(named<QAbstractButton>(QString::fromStdString(markup))->accessibleName().toStdString(), markup);
    // A long menu scrolls rather than growing columns across the screen.
    auto* menu = view->apps()->chooseMenu();
    EXPECT_TRUE(menu->actions().front()->text().endsWith("…"));
    // The 100 pixels leave room for what the menu draws around an entry's text, such as its
    // margins.
    EXPECT_LE(menu->sizeHint().width(), TabApps::widestItem + 100);

    // The open panel scrolls, within the screen, and gives the scroll bar room rather than widening.
    MenuPanel panel(model, {});
    panel.open(QRect(300, 560, 24, 24));
    settle();
    auto available = QGuiApplication::primaryScreen()->availableGeometry();
    // The list is far taller than the window can be, so here the height must have been cut down to
    // the free area.
    EXPECT_TRUE(available.contains(panel.window()->geometry()));
    EXPECT_EQ(panel.window()->width(), PanelView::panelWidth);
    // The window keeps its full width and the view inside gives way, as the scroll bar takes its
    // room from the view.
    EXPECT_LT(panel.view()->width(), PanelView::panelWidth);

    // The window is never taller than the screen's free area, wherever the icon is.
    QRect screen(0, 0, 1440, 900);
    auto size = QSize(PanelView::panelWidth, view->neededHeight());
    // This makes sure that the case is a real one: with a view shorter than the screen, the checks
    // below would say nothing about cutting it down.
    ASSERT_GT(size.height(), screen.height());
    // One icon touches the top edge and the other the bottom (876 + 24 = 900), so both the
    // downward and the upward opening are tried with too much height.
    for (QRect icon : {QRect(1400, 0, 24, 24), QRect(700, 876, 24, 24)}) {
        QRect frame = MenuPanel::placement(icon, screen, size);
        EXPECT_TRUE(screen.contains(frame)) << frame.y() << " " << frame.height();
        EXPECT_EQ(frame.width(), PanelView::panelWidth);
    }
}

// The events are sent straight to the row, so the result does not depend on where the real pointer
// is. The highlight goes from none to hover, to pressed, back to hover and to none again.
TEST(PanelRowLook, HighlightsUnderThePointerAndMoreWhilePressed) {
    int clicks = 0;
    PanelRow row({.title = "Settings…"}, [&] { ++clicks; });
    row.resize(300, row.height());
    row.show();
    EXPECT_FALSE(row.detailLabel());
    EXPECT_FALSE(row.chevron());
    EXPECT_EQ(row.highlight(), 0);
    // The three points are the local, scene and global positions. The row looks the same wherever
    // the pointer enters it, so they may be equal.
    QEnterEvent enter(QPointF(250, 10), QPointF(250, 10), QPointF(250, 10));
    QApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.highlight(), HoverButton::hoverOpacity);
    // Far right, in the empty part of the strip: the row takes the click there too.
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(290, 10));
    EXPECT_EQ(row.highlight(), HoverButton::pressOpacity);
    // Letting go inside the row counts as one click, and the highlight falls back to hover, not to
    // none, because the pointer has not left yet.
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(290, 10));
    EXPECT_EQ(row.highlight(), HoverButton::hoverOpacity);
    EXPECT_EQ(clicks, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_EQ(row.highlight(), 0);
}

TEST(MenuPanelPlacement, CentresOnTheIconAndKeepsOffTheEdges) {
    // This is the free area, not the whole screen. The third icon, at y = 872, lies below it,
    // which is why its panel opens upwards.
    QRect screen(0, 0, 1440, 870);  // a tray of 30 at the bottom
    QSize size(340, 300);
    struct Case {
        QRect icon;
        QRect frame;
    };
    // The third case shows the centring: QRect's centre of 700 and 723 is 711, and 711 - 170 gives
    // 541. The first would start at 1411 - 170 = 1241 and end beyond the screen, so it is pushed
    // left to stay 8 from the edge: 1440 - 340 - 8 = 1092. Downwards the top is the icon's 24 plus
    // a gap of 6, and upwards it is 872 - 6 - 300 = 566.
    for (const auto& c : std::vector<Case>{
             {{1400, 0, 24, 24}, {1092, 30, 340, 300}},   // far right of a top bar: 1440 - 348
             {{2, 0, 24, 24}, {8, 30, 340, 300}},         // far left
             {{700, 872, 24, 24}, {541, 566, 340, 300}},  // a bottom tray: opens upwards, 6 above
         }) {
        EXPECT_EQ(MenuPanel::placement(c.icon, screen, size), c.frame) << c.icon.x() << "," << c.icon.y();
    }
}

TEST_F(MenuPanelTest, EveryControlHasANameAndTheKeyboardReachesIt) {
    activity = device({app("org.example.notes", "Notes")}, {app("org.example.mail", "Mail")});
    canRecord = false;
    away = AwayStatus{{}, {problem("login")}, {}};
    phones = {phone("Phone", "a")};
    show();
    // Qt gives the keyboard focus to a widget of the active window, so the window has to be active
    // before focusWidget() can follow the Tab key.
    view->activateWindow();
    view->setFocus();
    std::vector<QString> visited;
    for (int i = 0; i < 20; ++i) {
        // The key goes to whatever has the focus, as it would from a real keyboard, and to the
        // view itself while nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Tab);
        auto* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_FALSE(focused->accessibleName().isEmpty()) << focused->metaObject()->className();
        // Coming back to the first name ends the round. The limit of 20 stops a run that never
        // gets back there; `visited` would then hold more than the eleven names expected.
        if (!visited.empty() && focused->accessibleName() == visited.front()) break;
        visited.push_back(focused->accessibleName());
    }
    // The order is that of the panel from top to bottom. The login problem's button is not among
    // them, because the list under "Reachability check" has not been opened.
    EXPECT_EQ(visited,
              (std::vector<QString>{"Sharing", "Open…", "Disconnect", "Notes", "Choose more apps…",
                                    "Pair an iPhone or iPad…", "Paired devices", "Reachability check",
                                    "Set Up Away from Home…", "Settings…", "Quit Mirlbeam"}));
    // The sections' titles are headings.
    for (const char* title : {"Connected now", "Apps with their own tab"}) {
        auto* header = named<QLabel>(title);
        ASSERT_TRUE(header) << title;
        // Qt keeps the interface in its own cache, so it is not deleted here.
        auto* described = QAccessible::queryAccessibleInterface(header);
        ASSERT_TRUE(described);
        EXPECT_EQ(described->role(), QAccessible::Heading) << title;
        EXPECT_EQ(described->text(QAccessible::Name), title);
    }
    // Space and Return press what has the focus.
    auto* settings = row("Settings…");
    settings->setFocus();
    // The fixture's "close" just writes itself down, so the view is still there for the Space key
    // in the next line.
    QTest::keyClick(settings, Qt::Key_Return);
    QTest::keyClick(view->sharingSwitch(), Qt::Key_Space);
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "showSettings", "share off"}));
}

TEST_F(MenuPanelTest, OpensRefreshesAndClosesLikeAMenu) {
    phones = {phone("Phone", "a")};
    MenuPanel panel(model, {});
    // An icon low on the screen: the panel opens upwards and keeps its bottom edge as it grows.
    QRect icon(300, 440, 24, 24);
    // The first toggle opens the panel, built by MenuPanel itself; the fixture's own `view` stays
    // empty in this test.
    panel.toggle(icon);
    settle();
    ASSERT_TRUE(panel.isOpen());
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(panel.window()->width(), PanelView::panelWidth);
    // QRect's bottom() is the last row inside the rectangle, top + height - 1. Adding one gives
    // the edge that has to end `gap` above the icon.
    EXPECT_EQ(panel.window()->geometry().bottom() + 1, icon.top() - MenuPanel::gap);
    EXPECT_GE(refreshes, 1);
    int closedHeight = panel.window()->height();
    PanelRow* devices = nullptr;
    // row() searches the fixture's view, so the row has to be found in the panel's own window
    // here.
    for (auto* widget : panel.window()->findChildren<QWidget*>())
        if (auto* r = dynamic_cast<PanelRow*>(widget); r && r->content().title == "Paired devices")
            devices = r;
    ASSERT_TRUE(devices);
    QTest::mouseClick(devices, Qt::LeftButton, {}, devices->rect().center());
    settle();
    EXPECT_GT(panel.window()->height(), closedHeight);
    // The window has grown, so its top must have moved up: growing downwards would have covered
    // the icon.
    EXPECT_EQ(panel.window()->geometry().bottom() + 1, icon.top() - MenuPanel::gap);

    // The model's close action closes it; a press at once does not open it again.
    model.actions.close();
    settle();
    // The fixture's close action would just have written a word. That the panel is closed shows
    // that it has put its own action into the model.
    EXPECT_FALSE(panel.isOpen());
    panel.toggle(QRect(600, 600, 24, 24));
    EXPECT_FALSE(panel.isOpen());
    // For as long as `reopenGuard` lasts after closing, toggle() does nothing. The 50 ms on top
    // keep the test clear of the limit on a slow machine.
    QTest::qWait(static_cast<int>(MenuPanel::reopenGuard.count()) + 50);
    // Without an icon's place to go by, the panel still has to open.
    panel.toggle(std::nullopt);
    ASSERT_TRUE(panel.isOpen());

    // Esc closes it; so does a second press.
    QTest::keyClick(panel.window(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isOpen());
    // Esc started the guard again, so the next opening has to wait for it as well. Closing needs
    // no wait, as the two toggles below show.
    QTest::qWait(static_cast<int>(MenuPanel::reopenGuard.count()) + 50);
    panel.toggle(std::nullopt);
    panel.toggle(std::nullopt);
    EXPECT_FALSE(panel.isOpen());

    // A new look of the desktop while it is open: it is made again in the new colours.
    panel.open(std::nullopt);
    settle();
    // Kept for its address alone. The window is replaced below, so this pointer must not be
    // followed after that.
    QWidget* light = panel.window();
    // The palette is set for the whole application, as when the desktop changes its look. The
    // panel has to notice it and stay open with a new window.
    QApplication::setPalette(paletteFor(MirlTheme::Appearance::dark));
    settle();
    ASSERT_TRUE(panel.isOpen());
    EXPECT_NE(panel.window(), light);
    EXPECT_EQ(panel::appearanceOf(panel.view()->palette()), MirlTheme::Appearance::dark);
    EXPECT_EQ(panel.view()->title()->palette().color(QPalette::WindowText),
              panel::themed(MirlTheme::primary, panel.view()->palette()));
    // The application's palette outlives this test, so it is set back to light for the tests that
    // run after it.
    QApplication::setPalette(paletteFor(MirlTheme::Appearance::light));
}

}  // namespace
}  // namespace mirl
