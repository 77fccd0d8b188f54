#pragma once
// Keeps the settings window and the "Away from Home" window between openings: each is made on its
// first request, shown again (the same window, brought to the front) on later ones, and forgotten
// when the user closes it, so that the next request makes a new one. Both read the panel's model.
//
// Threads: the main thread.

#include <QPointer>
#include <QWidget>

#include "MirlbeamHost/shell/WindowServices.h"

namespace mirl {

class SettingsWindow {
  public:
    explicit SettingsWindow(WindowServices services);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    /// Refreshes the model, then shows the settings window in front with the keyboard.
    void showSettings();
    /// The same for the "Away from Home" window, which opens on reaching this computer.
    void showAway();

    /// A window is closing: the "Away from Home" window when it is that one, else the settings window.
    void windowWillClose(const QWidget* closing);

    QWidget* window() const { return window_; }
    QWidget* setup() const { return setup_; }

  private:
    /// Makes a titled, closable window `width` wide around `content`, centred on the screen.
    QWidget* makeWindow(const QString& title, int width, QWidget* content);
    static void bringForward(QWidget* window);

    WindowServices s_;
    QPointer<QWidget> window_;
    QPointer<QWidget> setup_;
};

}  // namespace mirl
