// The alert off screen, answered from the keyboard and the mouse as a person would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <vector>

#include "MirlbeamHost/widgets/Alert.h"

namespace mirl {
namespace {

// Opens a real alert and checks that each way out of it gives exactly one answer: the index of the
// button, or nothing for Escape and for closing. Shown opens the alert and collects what its
// callback reports, and settle() then lets the answered alert be deleted. Each case has a Shown of
// its own, so answers never mix.
const Alert::Text twoButtons{"You took back control of this Mac",
                             "The device was disconnected.",
                             {"Keep Sharing Off", "Turn Sharing On"}};

struct Shown {
    std::vector<std::optional<std::size_t>> answers;
    // Turns null when the alert deletes itself, so the destructor can delete it in either case.
    QPointer<Alert> alert;

    explicit Shown(const Alert::Text& text) {
        // The callback holds `this`, so a Shown must stay where it was made for as long as its
        // alert lives.
        alert = Alert::open(text, MirlTheme::Appearance::dark,
                            [this](std::optional<std::size_t> button) { answers.push_back(button); });
        QApplication::processEvents();
    }
    ~Shown() { delete alert.data(); }
    // Needs a living alert, so it can't be called after an answer has been settled.
    QPushButton* button(const char* name) {
        for (auto* found : alert->findChildren<QPushButton*>())
            if (found->text() == name) return found;
        return nullptr;
    }
    /// Runs the deferred deletion that answering asks for.
    void settle() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST(Alert, ShowsItsTextsAndAnswersOnceByButtonKeyOrDismissal) {
    {
        Shown shown(twoButtons);
        ASSERT_TRUE(shown.alert);
        EXPECT_TRUE(shown.alert->isVisible());
        EXPECT_TRUE(shown.alert->isModal()) << "other windows stay usable";
        std::vector<QString> texts;
        for (auto* label : shown.alert->findChildren<QLabel*>()) texts.push_back(label->text());
        EXPECT_NE(std::ranges::find(texts, QString("You took back control of this Mac")), texts.end());
        EXPECT_NE(std::ranges::find(texts, QString("The device was disconnected.")), texts.end());
        auto* first = shown.button("Keep Sharing Off");
        auto* second = shown.button("Turn Sharing On");
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->isDefault());
        EXPECT_EQ(first->accessibleName(), "Keep Sharing Off");
        // The first button has index 0 but stands furthest right, so the row runs against the
        // order of the list.
        EXPECT_GT(first->x(), second->x()) << "the default stands last in the row";

        // The second Return comes before the deferred deletion has run, so it reaches an alert
        // that is already answered and must add nothing.
        QTest::keyClick(shown.alert, Qt::Key_Return);
        QTest::keyClick(shown.alert, Qt::Key_Return);
        shown.settle();
        EXPECT_EQ(shown.answers, (std::vector<std::optional<std::size_t>>{0}))
            << "Return is the first button";
        EXPECT_FALSE(shown.alert) << "an answered alert stays";
    }
    {
        Shown shown(twoButtons);
        QTest::mouseClick(shown.button("Turn Sharing On"), Qt::LeftButton);
        shown.settle();
        EXPECT_EQ(shown.answers, (std::vector<std::optional<std::size_t>>{1}));
    }
    {
        Shown shown(twoButtons);
        QTest::keyClick(shown.alert, Qt::Key_Escape);
        shown.settle();
        EXPECT_EQ(shown.answers, (std::vector<std::optional<std::size_t>>{std::nullopt})) << "Escape";
    }
    {
        Shown shown(twoButtons);
        shown.alert->close();
        shown.settle();
        EXPECT_EQ(shown.answers, (std::vector<std::optional<std::size_t>>{std::nullopt})) << "closed";
    }
}

}  // namespace
}  // namespace mirl
