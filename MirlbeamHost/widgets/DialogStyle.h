#pragma once
// The look of the program's small dialogs, in the colours of `MirlTheme` for one appearance: a style
// sheet, labels by their role in it, and a lock badge for dialogs that ask for a password.
//
// Threads: the main thread, as every widget.

#include <QLabel>
#include <QString>
#include <QWidget>

#include "kit/base/MirlTheme.h"

namespace mirl {

/// The style sheet of a dialog and its labels (roles "heading", "secondary", "feedback"), fields and
/// buttons (the one named "primary" in the accent colour).
QString dialogStyleSheet(MirlTheme::Appearance appearance);

/// The push buttons of the program's windows alone: rounded, outlined, the outline stronger under the
/// pointer and in the accent colour with the keyboard's focus; the one named "primary" filled with it.
QString buttonStyleSheet(MirlTheme::Appearance appearance);

/// A label of plain text in `role`, centred and wrapped.
QLabel* styledLabel(const QString& text, const char* role, QWidget* parent);

/// A padlock in the accent colour on a round badge.
class LockBadge final : public QWidget {
  public:
    LockBadge(MirlTheme::Appearance appearance, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    MirlTheme::Appearance appearance_;
};

}  // namespace mirl
