#pragma once
// The host's keeper of terminals: every open terminal of every paired device, opened and re-attached
// when a device asks, the output of the one that a device looks at streamed with back-pressure on
// its link, and the hang-ups when terminals are turned off, a device is forgotten or the host stops.
//
// Threads: everything runs on the server's queue, which is handed to every terminal too; no lock.
// Failure: what the device must know arrives as an `error` message or `terminalClosed`; input,
// resizes and closes for terminals that are not the device's own are dropped without a word.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "MirlbeamHost/terminal/TerminalLaunch.h"
#include "MirlbeamHost/terminal/TerminalSession.h"
#include "kit/base/Queue.h"
#include "kit/link/MirlConnection.h"
#include "kit/wire/TerminalRecords.h"
#include "platform/Defaults.h"

namespace mirl {

class TerminalService {
  public:
    /// Over every device together.
    static constexpr std::size_t terminalLimit = 12;
    static constexpr std::size_t piece = 16'384;
    static constexpr int piecesPerTurn = 4;
    /// What a terminal that ended may still send.
    static constexpr std::size_t lastPiece = 65'536;
    /// No output goes out while this much waits on the link; it is looked at again after `congestionPoll`.
    static constexpr std::int64_t congestion = 200'000;
    static constexpr Duration congestionPoll = 20ms;
    /// What hung-up shells are given when the service goes, as the program ends.
    static constexpr Duration endGrace = 500ms;
    static constexpr std::uint16_t minColumns = 10, maxColumns = 500, minRows = 4, maxRows = 300;
    static constexpr const char* settingKey = "allowsTerminal";
    static constexpr const char* turnedOffText =
        "Terminal is turned off. Turn on Allow Terminal in Mirlbeam's settings on the Mac.";
    static constexpr const char* tooManyText = "Too many terminals are open. Close one first.";
    static constexpr const char* openFailedText = "The Mac couldn't open a terminal: ";

    TerminalService(Queue& queue, platform::Defaults& defaults, TerminalLaunch launch);
    /// Gives the shells that were hung up `endGrace` together to exit by themselves; their sessions
    /// then kill what is left. Blocks for that long at most.
    ~TerminalService();
    TerminalService(const TerminalService&) = delete;
    TerminalService& operator=(const TerminalService&) = delete;

    /// Stores the setting; turning it off hangs up every terminal.
    void setAllowed(bool allowed);
    bool isAllowed() const;
    TerminalList list(const std::string& owner) const;
    /// Opens a new terminal (`id` 0) or re-attaches one, and streams it to `client` from then on.
    void show(std::uint32_t id, std::uint64_t have, std::uint16_t columns, std::uint16_t rows,
              const std::string& owner, const std::shared_ptr<MirlConnection>& client);
    /// The device's own terminal; nothing while terminals are off.
    TerminalSession* session(std::uint32_t id, const std::string& owner);
    /// Hangs up every terminal, or those of one device. Each leaves once its shell has exited, so an
    /// attached device still gets the last output and `terminalClosed`.
    void closeAll(const std::optional<std::string>& owner = std::nullopt);
    /// Stops streaming; every terminal keeps collecting its output for a later re-attach.
    void detach();

    static std::uint16_t clampColumns(std::uint16_t columns);
    static std::uint16_t clampRows(std::uint16_t rows);

  private:
    struct Attached {
        std::uint32_t id;
        std::uint64_t sent;
        std::shared_ptr<MirlConnection> client;
    };

    void pump(std::uint32_t id);
    void ended(std::uint32_t id);

    Queue& queue_;
    platform::Defaults& defaults_;
    TerminalLaunch launch_;
    std::map<std::uint32_t, std::unique_ptr<TerminalSession>> sessions_;
    std::uint32_t nextID_;
    std::optional<Attached> attached_;
    bool isRetrying_ = false;
    Lifetime lifetime_;
};

}  // namespace mirl
