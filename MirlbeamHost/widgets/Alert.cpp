#include "MirlbeamHost/widgets/Alert.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "MirlbeamHost/widgets/DialogStyle.h"

namespace mirl {
namespace {

constexpr int alertWidth = 380;
constexpr int iconSize = 56;

}  // namespace

Alert* Alert::open(const Text& text, MirlTheme::Appearance appearance, Answer answer) {
    auto* alert = new Alert(text, appearance, std::move(answer));  // Deletes itself once answered.
    alert->show();
    alert->raise();
    alert->activateWindow();
    return alert;
}

std::optional<std::size_t> Alert::run(const Text& text, MirlTheme::Appearance appearance) {
    QEventLoop loop;
    std::optional<std::size_t> chosen;
    open(text, appearance, [&](std::optional<std::size_t> button) {
        chosen = button;
        loop.quit();
    });
    loop.exec();
    return chosen;
}

Alert::Alert(const Text& text, MirlTheme::Appearance appearance, Answer answer) : answer_(std::move(answer)) {
    setWindowTitle("Mirlbeam");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setAccessibleName(QString::fromStdString(text.message));
    setAccessibleDescription(QString::fromStdString(text.informative));
    setStyleSheet(dialogStyleSheet(appearance));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 22);
    layout->setSpacing(0);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(iconSize, iconSize));
    icon->setAccessibleName("Mirlbeam");
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    auto* message = styledLabel(QString::fromStdString(text.message), "heading", this);
    message->setAccessibleName(message->text());
    layout->addWidget(message);
    layout->addSpacing(8);
    auto* informative = styledLabel(QString::fromStdString(text.informative), "secondary", this);
    informative->setAccessibleName(informative->text());
    layout->addWidget(informative);
    layout->addSpacing(20);

    // Two buttons side by side, more in a column, the default always nearest the text's end.
    auto* buttons = text.buttons.size() <= 2 ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                             : static_cast<QBoxLayout*>(new QVBoxLayout);
    buttons->setSpacing(10);
    for (std::size_t i = 0; i < text.buttons.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(text.buttons[i]), this);
        button->setAccessibleName(button->text());
        if (i == 0) {
            button->setObjectName("primary");
            button->setDefault(true);
        } else {
            button->setAutoDefault(false);
        }
        connect(button, &QPushButton::clicked, this, [this, i] { finish(i); });
        buttons->insertWidget(text.buttons.size() <= 2 ? 0 : int(i), button, 1);
    }
    layout->addLayout(buttons);

    setFixedWidth(alertWidth);
    adjustSize();
    setFixedSize(alertWidth, heightForWidth(alertWidth) > 0 ? heightForWidth(alertWidth) : height());
}

void Alert::reject() {
    finish(std::nullopt);
}

void Alert::closeEvent(QCloseEvent* event) {
    event->ignore();
    finish(std::nullopt);
}

void Alert::finish(std::optional<std::size_t> button) {
    if (!answer_) return;
    hide();
    deleteLater();
    std::exchange(answer_, nullptr)(button);
}

}  // namespace mirl
