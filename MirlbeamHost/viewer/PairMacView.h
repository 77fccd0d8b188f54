#pragma once
// The pairing page: the code that the chosen host shows in its own pairing window is typed or pasted
// here, and the first connection starts with it. A code that is no code says so under the field; a
// code the host refused is explained in the same place (the session's problem line).
//
// Threads: the main thread, the session's main queue.

#include <QWidget>

#include "MirlbeamHost/viewer/Session.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mirl {

class PairMacView final : public QWidget {
  public:
    static constexpr int maxWidth = 520;
    static constexpr int inset = 28;
    static constexpr int spacing = 16;
    static constexpr const char* notACode = "That isn't a Mirlbeam code. Check it and try again.";

    PairMacView(Session& session, Target target, QWidget* parent = nullptr);
    ~PairMacView() override;
    PairMacView(const PairMacView&) = delete;
    PairMacView& operator=(const PairMacView&) = delete;

    /// Checks the typed code and, when it is one, starts pairing with it.
    void pair();
    /// Goes back to the hosts.
    void cancel();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showProblem();

    Session& session_;
    Target target_;
    std::optional<Text> problem_;
    QLineEdit* code_ = nullptr;
    QLabel* problemLine_ = nullptr;
    QPushButton* pair_ = nullptr;
    int observer_ = -1;
};

}  // namespace mirl
