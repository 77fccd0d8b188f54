/*
 * Builds a row once, in its constructor, from the given content: labels and chevron in a
 * horizontal layout, then the accessible texts, then the click. The base class does the painting,
 * the highlight and the keys.
 */
#include "MirlbeamHost/widgets/PanelRow.h"

#include <QHBoxLayout>
#include <QLabel>

#include "MirlbeamHost/widgets/PanelStyle.h"
#include "MirlbeamHost/widgets/Symbols.h"

namespace mirl {
PanelRow::PanelRow(Content content, std::function<void()> action, QWidget* parent)
    : HoverButton(parent), content_(std::move(content)) {
    // 28 + 2 * 1 = 30 high: the row and the outset above and below it.
    setFixedHeight(rowHeight + 2 * outset);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(outset, outset, outset, outset);
    row->setSpacing(spacing);
    title_ = panel::label(content_.title, panel::bodySize, QFont::Normal, content_.color, this);
    // A long title gives way to the detail rather than widening the panel.
    title_->setMinimumWidth(0);
    // Ignored makes the layout disregard the title's own width; the stretch of 1 gives it what
    // detail and chevron leave.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    if (content_.detail) {
        detail_ =
            panel::label(*content_.detail, panel::detailSize, QFont::Normal, content_.detailColor, this);
        row->addWidget(detail_);
    }
    if (content_.isOpen) {
        chevron_ = new QLabel(this);
        const char* name = *content_.isOpen ? "chevron-down" : "chevron-right";
        // Colour and scale are fixed into the pixmap here and do not follow a later change of
        // palette or screen.
        chevron_->setPixmap(symbolPixmap(name, chevronSide, panel::themed(MirlTheme::secondary, palette()),
                                         devicePixelRatioF()));
        chevron_->setObjectName(name);
        row->addWidget(chevron_);
    }
    setAccessibleName(content_.title);
    QString description = content_.detail.value_or(QString());
    if (content_.isOpen) {
        // A detail of "3" on an open list reads "3, open"; without a detail it is just "open".
        if (!description.isEmpty()) description += ", ";
        description += *content_.isOpen ? "open" : "closed";
    }
    setAccessibleDescription(description);
    // `action` must not be empty, as it is called without a check.
    QObject::connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

}  // namespace mirl
