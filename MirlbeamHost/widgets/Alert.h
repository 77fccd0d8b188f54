#pragma once
// The program's alert: its icon, a message, an informative line, and buttons in the given order, the
// first the default (Return). It keeps every other window of the program from input until it is
// answered, without holding up the main queue: the answer comes back to a callback. Escape or closing
// the window answers nothing.
//
// Threads: made, shown and answered on the main thread. It deletes itself once it has answered.

#include <QDialog>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/MirlTheme.h"

namespace mirl {

class Alert final : public QDialog {
  public:
    struct Text {
        std::string message;
        std::string informative;
        /// From the first, the default, to the last; at least one.
        std::vector<std::string> buttons;
    };
    /// The index of the button pressed, nothing when the alert was dismissed.
    using Answer = std::function<void(std::optional<std::size_t> button)>;

    /// Shows a new alert in front of everything and gives it the keyboard.
    static Alert* open(const Text& text, MirlTheme::Appearance appearance, Answer answer);
    /// The same, for a caller that cannot go on without the answer: the main queue's other work runs
    /// meanwhile, as under any modal window.
    static std::optional<std::size_t> run(const Text& text, MirlTheme::Appearance appearance);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    Alert(const Text& text, MirlTheme::Appearance appearance, Answer answer);
    void finish(std::optional<std::size_t> button);

    Answer answer_;
};

}  // namespace mirl
