#pragma once
// The grouped form of the settings window: sections, each an optional header above a rounded card
// whose rows are parted by hairlines; each row its title and, below it, an explanation on the left,
// and its control on the right. Everything draws from the palette, so it follows the desktop's look.
//
// Threads: the main thread, as every widget.

#include <QString>
#include <QWidget>
#include <functional>

#include "kit/base/MirlTheme.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirl::form {

/// Around the form, and between its sections.
inline constexpr int margin = 20;
inline constexpr int sectionSpacing = 18;

/// The rounded card of one section.
class Card final : public QWidget {
  public:
    explicit Card(QWidget* parent);
    void addRow(QWidget* row);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* rows_;
};

/// One row: `title` and `explanation` on the left, `control` (when there is one) on the right.
class Row final : public QWidget {
  public:
    Row(const QString& title, const QString& explanation, QWidget* control, QWidget* parent);
    QLabel* title() const { return title_; }

  private:
    QLabel* title_;
};

/// A push button named `accessibleName` for assistive tools; `followLook` draws it.
QPushButton* button(const QString& text, const QString& accessibleName, QWidget* parent);

/// Draws the push buttons in `content` as dialogs draw theirs, on the colour of raised controls, now
/// and whenever the desktop's look changes. The style sheet goes on each button alone: widgets under a
/// style sheet no longer follow the application's palette, and a button with one no longer hears of
/// a new palette, so `content` listens for them.
void followLook(QWidget* content, const std::function<MirlTheme::Appearance()>& appearance);

/// A section's header and its card below it, laid out into `form`; an empty header shows none.
Card* addSection(QVBoxLayout* form, const QString& header, QWidget* parent);

}  // namespace mirl::form
