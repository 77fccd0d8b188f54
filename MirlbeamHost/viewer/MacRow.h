#pragma once
// One paired host on the hosts page, as a card: its name and whether the local network lists it
// now, a menu to forget it, its privacy switch, and the button that connects to it. Also the row of
// a host found nearby that is not paired yet.
//
// Threads: the main thread, the session's main queue.

#include <QWidget>

#include "MirlbeamHost/viewer/Session.h"
#include "MirlbeamHost/viewer/ViewerLook.h"

class QLabel;

namespace mirl {

class Switch;

class MacRow final : public QWidget {
  public:
    static constexpr int spacing = 12;
    static constexpr int inset = 16;
    static constexpr double radius = 12;
    static constexpr int symbolFrame = 36;
    static constexpr int dotSide = 7;
    static constexpr const char* nearbyText = "On this network";
    static constexpr const char* awayText = "Not on this network";

    MacRow(Session& session, PairedMac mac, QWidget* parent = nullptr);
    ~MacRow() override;
    MacRow(const MacRow&) = delete;
    MacRow& operator=(const MacRow&) = delete;

    /// The record changed (a new name, say); the card shows the new one.
    void setMac(PairedMac mac);
    const PairedMac& mac() const { return mac_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    Session& session_;
    PairedMac mac_;
    QLabel* name_ = nullptr;
    QWidget* dot_ = nullptr;
    QLabel* status_ = nullptr;
    Switch* privacy_ = nullptr;
    int observer_ = -1;
};

/// A host the local network lists that is not paired: its name and "Pair…".
class HostRow final : public QWidget {
  public:
    static constexpr int inset = 12;
    static constexpr double radius = 10;

    HostRow(Session& session, HostEntry entry, QWidget* parent = nullptr);
    void setEntry(HostEntry entry);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    HostEntry entry_;
    QLabel* name_ = nullptr;
};

}  // namespace mirl
