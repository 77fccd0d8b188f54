#pragma once
// The hosts page, while no host is connected: a card for each paired host, why the last one can't
// be reached, the hosts the local network lists that are not paired, and a field for reaching a host
// by a typed address. This computer itself is never offered.
//
// Cards and rows are kept by the host they show, so that a change of the lists leaves the focus and
// the switches where they are; those that go are deleted on the next turn of the event loop, since
// their own buttons may have asked for the change.
//
// Threads: the main thread, the session's main queue.

#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MirlbeamHost/viewer/Session.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mirl {

class MacsList final : public QWidget {
  public:
    static constexpr int maxWidth = 640;
    static constexpr int inset = 28;
    static constexpr int spacing = 20;
    static constexpr const char* lookingText = "Looking for Macs with Mirlbeam on this network…";

    MacsList(Session& session, std::optional<std::string> ownHostID, QWidget* parent = nullptr);
    ~MacsList() override;
    MacsList(const MacsList&) = delete;
    MacsList& operator=(const MacsList&) = delete;

    /// The paired hosts to show, in stored order, without this computer.
    static std::vector<PairedMac> pairedHosts(const SessionModel& model,
                                              const std::optional<std::string>& own);
    /// The nearby hosts to show: neither paired nor this computer.
    static std::vector<HostEntry> nearbyHosts(const SessionModel& model,
                                              const std::optional<std::string>& own);

    void connectToAddress();

  private:
    void refresh();
    void showTrouble();
    void showProblem();
    void keepTabOrder(const std::vector<QWidget*>& items);

    Session& session_;
    std::optional<std::string> ownHostID_;
    QVBoxLayout* column_ = nullptr;
    QWidget* trouble_ = nullptr;
    QLabel* troubleTitle_ = nullptr;
    QLabel* troubleAdvice_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* looking_ = nullptr;
    QLabel* nearbyHeading_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPushButton* connect_ = nullptr;
    /// The cards and rows shown now, by "mac:" or "host:" and the host's id.
    std::map<std::string, QWidget*> items_;
    int observer_ = -1;
};

}  // namespace mirl
