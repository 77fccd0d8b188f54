#include "MirlbeamHost/shell/FormParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "MirlbeamHost/viewer/ViewerLook.h"
#include "MirlbeamHost/widgets/DialogStyle.h"
#include "MirlbeamHost/widgets/Labels.h"

namespace mirl::form {
namespace {

constexpr double cardRadius = 10;
constexpr int rowInsetX = 14;
constexpr int rowInsetY = 10;
/// Between the words and the control.
constexpr int controlSpacing = 16;
/// Between a title and its explanation.
constexpr int lineSpacing = 2;
/// Between a header and its card.
constexpr int headerSpacing = 6;
/// The explanation's size, against the desktop font.
constexpr double explanationDelta = -1;
/// In the dark look the card is lifted by this much of the text colour; in the light one it is white.
constexpr float darkLift = 0.06F;
constexpr float hairlineAlpha = 0.12F;

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace

Card::Card(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this)) {
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(1);  // The hairline between two rows.
}

void Card::addRow(QWidget* row) {
    rows_->addWidget(row);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    QColor fill = colours.color(QPalette::Base);
    if (isDark(colours)) {
        fill = colours.color(QPalette::WindowText);
        fill.setAlphaF(darkLift);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cardRadius, cardRadius);
    painter.fillPath(shape, fill);
    QColor line = colours.color(QPalette::WindowText);
    line.setAlphaF(hairlineAlpha);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i + 1 < rows_->count(); ++i) {
        auto* row = rows_->itemAt(i)->widget();
        if (!row || !row->isVisible()) continue;
        painter.fillRect(QRect(rowInsetX, row->geometry().bottom() + 1, width() - 2 * rowInsetX, 1), line);
    }
}

Row::Row(const QString& title, const QString& explanation, QWidget* control, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(rowInsetX, rowInsetY, rowInsetX, rowInsetY);
    row->setSpacing(controlSpacing);
    auto* words = new QVBoxLayout;
    words->setSpacing(lineSpacing);
    title_ = plainLabel(title, this);
    words->addWidget(title_);
    auto* sentence = plainLabel(explanation, this, {.pointDelta = explanationDelta, .secondary = true});
    words->addWidget(sentence);
    row->addLayout(words, 1);
    if (control) {
        control->setParent(this);
        row->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
}

QPushButton* button(const QString& text, const QString& accessibleName, QWidget* parent) {
    auto* made = new QPushButton(text, parent);
    made->setAccessibleName(accessibleName);
    made->setAutoDefault(false);
    return made;
}

void followLook(QWidget* content, const std::function<MirlTheme::Appearance()>& appearance) {
    look::follow(content, [content, appearance] {
        const QString sheet = buttonStyleSheet(appearance()) + "QPushButton { background: palette(button); }";
        for (auto* button : content->findChildren<QPushButton*>()) button->setStyleSheet(sheet);
    });
}

Card* addSection(QVBoxLayout* form, const QString& header, QWidget* parent) {
    auto* section = new QVBoxLayout;
    section->setSpacing(headerSpacing);
    if (!header.isEmpty()) {
        auto* label = plainLabel(header, parent, {.bold = true, .secondary = true, .wraps = false});
        label->setContentsMargins(rowInsetX / 2, 0, 0, 0);
        section->addWidget(label);
    }
    auto* card = new Card(parent);
    section->addWidget(card);
    form->addLayout(section);
    return card;
}

}  // namespace mirl::form
