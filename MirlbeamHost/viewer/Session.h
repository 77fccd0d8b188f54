#pragma once
// The viewer's model: the hosts it can reach, the one it is connected to, that host's windows and
// apps, the tabs, the picture, the link's health and the problems to explain.
//
// Threads: everything here belongs to the main queue, and every operation is called there. The
// connection, the finding of hosts and the network path report on the network queue; video and pings
// are handled there without waiting for the main queue, and every other report hops to the main queue
// before it touches the model. A report of a connection that is no longer the current one is dropped,
// on either queue.
//
// Views read `model()` and learn of changes through `observe`: each observer is told the property
// after a write that changed it (a write of an equal value announces nothing; `tabs` and `paired`
// announce every write). Failures the user should see are texts in `lastError` or a `Trouble`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MirlbeamHost/viewer/IconCache.h"
#include "MirlbeamHost/viewer/MirlTab.h"
#include "MirlbeamHost/viewer/PairedMacs.h"
#include "MirlbeamHost/viewer/SessionModel.h"
#include "MirlbeamHost/viewer/SessionTypes.h"
#include "MirlbeamHost/viewer/VideoSink.h"
#include "kit/base/Geometry.h"
#include "kit/base/Queue.h"
#include "kit/link/LinkParameters.h"
#include "kit/link/Transport.h"
#include "kit/wire/Message.h"
#include "platform/Defaults.h"
#include "platform/KeyboardPresence.h"
#include "platform/NetworkPath.h"
#include "platform/ServiceBrowser.h"
#include "platform/VideoDecoder.h"

namespace mirl {

class MirlConnection;

class Session {
  public:
    /// What an asynchronous check of this computer's owner answers: `noPasscode` when the account has
    /// none to check, `unavailable` when the system could not check it now.
    enum class OwnerAnswer { passed, cancelled, noPasscode, unavailable };

    struct Services {
        Queue& main;
        Queue& net;     ///< "mirlbeam.net": the browser, the path, the connection, video and pings.
        Queue& watch;   ///< "mirlbeam.watch": only the probe of the network queue.
        Queue& decode;  ///< "mirlbeam.decode": the video sink's decoding.
        /// Makes the transport of one connection to a host, on the network queue's terms; it is
        /// started there.
        std::function<std::shared_ptr<Transport>(LinkParameters, HostPort)> dial;
        platform::ServiceBrowser& browser;
        platform::NetworkPath& path;
        platform::KeyboardPresence& keyboard;
        platform::Defaults& defaults;
        platform::VideoDecoders& decoders;
        std::filesystem::path supportFolder;  ///< Where "paired-macs.json" lives.
        std::filesystem::path iconFolder;     ///< The icon cache.
        /// The name people know this computer by; nothing when it has none.
        std::function<std::optional<std::string>()> computerName;
        /// This computer's own tunnel addresses.
        std::function<std::vector<std::string>()> tailscaleAddresses;
        /// Asks the person at this computer to prove they own it, giving the reason to show; the
        /// answer comes on the main queue.
        std::function<void(const std::string& reason, std::function<void(OwnerAnswer)>)> askOwner;
        /// The time of day, as stored dates keep it.
        std::function<ReferenceTime()> wallClock = &ReferenceTime::now;
    };

    using Property = SessionProperty;
    using Model = SessionModel;

    // Fixed times and limits.
    static constexpr auto settleTime = 1500ms;  ///< The local network's time to list a host after a change.
    static constexpr auto settleMargin = 50ms;
    static constexpr auto retrySettleTime = 2s;
    static constexpr auto lostStreamResumeDelay = 500ms;
    static constexpr auto stallWatchInterval = 100ms;
    static constexpr auto stallThreshold = 80ms;
    static constexpr auto pingInterval = 2s;
    static constexpr auto silenceLimit = 6s;
    static constexpr std::int64_t slowTripMilliseconds = 120;
    static constexpr std::size_t keptTrips = 3;
    static constexpr std::size_t pendingPingLimit = 10;
    static constexpr auto giveUpNearbyWithOthers = 3s;
    static constexpr auto giveUpNearbyLast = 6s;
    static constexpr auto giveUpAway = 10s;
    static constexpr int resumeAttemptLimit = 2;
    /// The largest view side taken, in points; a larger or broken size counts as none.
    static constexpr double maxViewSide = 100'000;
    /// Cursor images larger than this, in points, are not shown.
    static constexpr double maxCursorSide = 256;
    static constexpr const char* ownerCheckReason = "Show the terminal on your Mac";

    explicit Session(Services services);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Model& model() const { return m_; }
    bool hasConnection() const { return link_ != nullptr; }
    const MirlTab* activeTab() const;
    VideoSink& video() { return video_; }

    using Observer = std::function<void(Property)>;
    /// Adds an observer; the number removes it again.
    int observe(Observer observer);
    void unobserve(int number);

    // The view and its size.
    /// The remote view's size report: the view's size before and after any fit.
    void viewSizeReported(Size size);
    void setMirlSize(Size size);
    void setFullMirlSize(Size size);
    void setFit(Fit fit);
    void setTyping(bool on);
    void countCaretMove();
    void sendViewport();
    /// The problem line; the pages write it too.
    void setLastError(std::optional<Text> text) { set(m_.lastError, std::move(text), Property::lastError); }
    /// Sends a message of the views (input, mostly) while connected; nothing otherwise.
    void send(const Message& message);

    // Finding and connecting.
    const HostEntry* hostEntry(const std::string& macID) const;
    bool isNearby(const std::string& macID) const { return hostEntry(macID) != nullptr; }
    void connect(const std::string& macID);
    void connect(const HostEntry& entry);
    void connect(const Target& target, const PairingSecret& secret, bool isPairingCode,
                 std::vector<Target> others);
    std::vector<Target> candidates(const PairedMac& mac) const;
    /// Reaches the host at an address the user typed: trimmed of spaces and tabs and lower-cased; a
    /// paired host that stored the address (or the only paired host) is connected with its secret,
    /// any other address opens the pairing page. Text that trims to nothing does nothing.
    void connectToAddress(std::string_view typed);
    /// Drops a paired host with its saved tabs and apps, ending a visit to it first.
    void forget(const PairedMac& mac);
    void disconnect();
    void clearResume();
    void markSeen();
    void stopTyping();
    Trouble trouble(const PairedMac& mac, bool attempted, bool refused) const;
    static Text refusalText(const Target& target, bool isPairingCode);
    Text relativeTime(ReferenceTime date) const;

    // Privacy.
    bool isPrivacyOn(const std::string& macID) const;
    void setPrivacy(bool on, const std::string& macID);
    void checkPrivacy();

    // Tabs.
    void openTab(TabID id);
    void select(TabID id);
    void open(const WindowInfo& window);
    void open(const AppInfo& app);
    void close(TabID id);
    bool hasTab(const WindowInfo& window) const;
    bool hasTab(const std::string& bundleID) const;
    void stopStreaming();

    // Saved state.
    void selectHost(const std::string& hostID);
    void saveTabs();

    // Terminals.
    void terminalInput(Bytes bytes, const TerminalScreen& screen);
    void resizeTerminal(std::uint16_t columns, std::uint16_t rows, const TerminalScreen& screen);
    void setTerminalTitle(const std::string& title, TabID tab);
    void unlockTerminal();

  private:
    struct Link;
    struct PhonePings {
        std::uint32_t count = 0x80000000;
        std::map<std::uint32_t, double> sent;
    };

    /// Stores a new value; announces it only when it differs.
    template <class T, class U>
    bool set(T& field, U&& value, Property property) {
        if (field == value) return false;
        field = std::forward<U>(value);
        announce(property);
        return true;
    }
    void announce(Property property);
    void setTabs(std::vector<MirlTab> tabs);
    void setActiveTabID(std::optional<TabID> id);
    void setPhase(Phase phase) { set(m_.phase, std::move(phase), Property::phase); }
    bool savePaired(PairedMac mac);
    bool isCurrent(const std::shared_ptr<Link>& link) const { return link && link == link_; }
    /// Runs `task` on the main queue while the session lives and `link` is still the current one.
    void onMainWhileCurrent(const std::shared_ptr<Link>& link,
                            std::function<void(const std::shared_ptr<Link>&)> task);
    /// Lets go of an attempt on the network queue, where its connection belongs.
    void releaseOnNet(std::shared_ptr<Link> link);
    /// Lets the current connection go: cancelled, forgotten, released on its own queue.
    void dropConnection();

    // Start and finding.
    void watchStall();
    void startBrowsing();
    /// The browser's newest set, on the main queue: the hosts, while the network path is usable.
    void browsed(std::vector<HostEntry> hosts);
    void setHosts(std::vector<HostEntry> hosts);
    void pathChanged(bool isUsable);
    void keyboardChanged();
    void tryResume();
    void refreshTailscale();

    // Connecting.
    void tryNext(std::vector<Target> others, const PairingSecret& secret);
    void sayHello(const std::shared_ptr<Link>& link);
    void helloReceived(const std::shared_ptr<Link>& link, const Hello& hello);
    void recordPairing(const Link& link, const Hello& hello);
    void giveUp(const std::shared_ptr<Link>& link);

    // Loss and troubles.
    void closed(const std::shared_ptr<Link>& link, const std::optional<LinkError>& error);

    // Messages.
    void receive(const std::shared_ptr<Link>& link, const Message& message);
    void handle(const Message& message);
    void endVisit();
    const PairedMac* currentMac() const { return m_.paired.mac(m_.hostID); }
    void errorRecovered(const Text& text);

    // Link health.
    void startPinging(const std::shared_ptr<Link>& link);
    void sendPing(Link& link);
    void pingAnswered(std::int64_t milliseconds);

    // Tabs.
    MirlTab* findTab(TabID id);
    void addAndOpen(MirlTab tab);
    void addTab(MirlTab tab);
    void addTab(const WindowInfo& window);
    void addTab(const std::string& bundleID, const Text& name);
    MirlTab windowTab(const WindowInfo& window);
    MirlTab appTab(const AppInfo& app);
    void didConnect();
    void reconcileTabs(bool isFirst);
    void sendTabList();
    void windowListArrived(std::vector<WindowInfo> windows);
    void windowOpened(const WindowInfo& window);
    void setTab(const std::string& bundleID, bool isOn);

    // Saved state and icons.
    void saveKnownApps();
    void refreshIcons();
    void iconArrived(const std::string& bundleID, Bytes png);

    // Terminals and preparation.
    MirlTab makeTerminalTab(const Text& title);
    void showTerminal(const std::shared_ptr<TerminalScreen>& screen);
    void terminalShown(std::uint32_t id);
    void prepare(const std::optional<Text>& bundleID);

    Services s_;
    Model m_;
    VideoSink video_;
    IconCache iconCache_;
    std::shared_ptr<Link> link_;
    std::map<int, Observer> observers_;
    int nextObserver_ = 0;
    TabID nextTab_ = 0;
    bool browsing_ = false;
    /// The browser's newest set, kept while the path is down: a daemon that does not watch for lost
    /// links keeps listing hosts that cannot be reached.
    std::vector<HostEntry> browsed_;
    /// Counts waits for `nearbySettles`, so that only the latest one acts.
    std::uint64_t settleTurn_ = 0;
    bool settling_ = false;
    RepeatingTimer stallWatch_;
    /// Held weakly by every task and callback that may outlive the session.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace mirl
