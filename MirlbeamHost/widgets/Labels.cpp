#include "MirlbeamHost/widgets/Labels.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace mirl {
namespace {

/// A label as a heading: its accessible name, else its text, under the heading role.
class HeadingAccessible final : public QAccessibleWidget {
  public:
    explicit HeadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
        QString name = widget()->accessibleName();
        return name.isEmpty() ? static_cast<QLabel*>(widget())->text() : name;
    }
};

}  // namespace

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

void markAsHeading(QLabel* label) {
    // In the place of the description that the toolkit made or would make; it goes with the label.
    if (auto* described = QAccessible::queryAccessibleInterface(label); described)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(described));
    // The toolkit's cache owns it from here, and deletes it with the label.
    QAccessible::registerAccessibleInterface(new HeadingAccessible(label));
}  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)

}  // namespace mirl
