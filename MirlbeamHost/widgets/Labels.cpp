#include "MirlbeamHost/widgets/Labels.h"

namespace mirl {

QLabel* plainLabel(const QString& text, QWidget* parent, const LabelStyle& style) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(style.wraps);
    label->setAlignment(style.alignment);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + style.pointDelta);
    font.setBold(style.bold);
    label->setFont(font);
    // A role rather than a colour, so that the text follows a change of the desktop's look.
    if (style.secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QString menuText(const QString& text) {
    QString shown = text;
    shown.replace(u'&', QStringLiteral("&&"));
    return shown;
}

}  // namespace mirl
