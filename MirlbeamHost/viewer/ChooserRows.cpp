#include "MirlbeamHost/viewer/ChooserRows.h"

#include <QPainter>

namespace mirl {
namespace {

constexpr int rowHeight = 32;
constexpr int sectionHeight = 30;
constexpr int insetX = 10;
/// Between the icon, the name and the title.
constexpr int gap = 8;
constexpr double corner = 6;
constexpr float hoverFill = 0.06F;
constexpr float currentFill = 0.11F;
constexpr double sectionPointDelta = -2;

ChooserRow kindOf(const QModelIndex& index) {
    return static_cast<ChooserRow>(index.data(ChooserRows::kindRole).toInt());
}

}  // namespace

QSize ChooserRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    int height = kindOf(index) == ChooserRow::section ? sectionHeight : rowHeight;
    return {option.rect.width(), height};
}

void ChooserRows::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = option.palette;
    QRect area = option.rect.adjusted(insetX, 0, -insetX, 0);
    QColor secondary = colours.color(QPalette::PlaceholderText);
    QString name = index.data(Qt::DisplayRole).toString();

    if (kindOf(index) == ChooserRow::section) {
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() + sectionPointDelta);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(secondary);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(name, Qt::ElideRight, area.width()));
        painter->restore();
        return;
    }

    bool current = option.state & QStyle::State_HasFocus || option.state & QStyle::State_Selected;
    bool hovered = option.state & QStyle::State_MouseOver;
    if (current || hovered) {
        QColor fill = colours.color(QPalette::Text);
        fill.setAlphaF(current ? currentFill : hoverFill);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(option.rect.adjusted(2, 1, -2, -1)), corner, corner);
    }

    int x = area.left();
    QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!icon.isNull()) {
        QRect place(x, area.center().y() - iconSide / 2 + 1, iconSide, iconSide);
        painter->drawPixmap(place, icon);
    }
    // Window rows keep the icon's place when there is none, so that the names line up.
    if (kindOf(index) == ChooserRow::window) x += iconSide + gap;
    QFont bold = option.font;
    bold.setBold(kindOf(index) == ChooserRow::window);
    QFontMetrics boldMetrics(bold);
    int right = area.right();
    QString shownName = boldMetrics.elidedText(name, Qt::ElideRight, right - x);
    painter->setFont(bold);
    painter->setPen(colours.color(QPalette::Text));
    QRect nameRect(x, area.top(), right - x, area.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName);
    x += boldMetrics.horizontalAdvance(shownName) + gap;

    QString detail = index.data(detailRole).toString();
    if (!detail.isEmpty() && x < right) {
        painter->setFont(option.font);
        painter->setPen(secondary);
        QString shown = QFontMetrics(option.font).elidedText(detail, Qt::ElideRight, right - x);
        painter->drawText(QRect(x, area.top(), right - x, area.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    painter->restore();
}

}  // namespace mirl
