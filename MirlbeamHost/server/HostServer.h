#pragma once
// The host's server: it advertises this computer, accepts secure connections keyed by pairing
// secrets, admits one paired device at a time and acts on its messages.
//
// Threads: all state belongs to `queue()`. The public operations are called from the main thread;
// those that return something, or must be finished when they return, wait for the queue, so they
// must never be called from it. Callbacks out (`onStatus`, `onPaired`) run on the queue.

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MirlbeamHost/apps/InstalledApps.h"
#include "MirlbeamHost/input/InputInjector.h"
#include "MirlbeamHost/picture/WindowCatalogue.h"
#include "MirlbeamHost/picture/WindowFitter.h"
#include "MirlbeamHost/picture/WindowStream.h"
#include "MirlbeamHost/privacy/DisplayAwake.h"
#include "MirlbeamHost/server/PairedPhones.h"
#include "MirlbeamHost/terminal/TerminalService.h"
#include "kit/base/OneAtATime.h"
#include "kit/base/Queue.h"
#include "kit/base/Viewport.h"
#include "kit/link/LinkPacer.h"
#include "kit/link/Listener.h"
#include "kit/link/MirlConnection.h"
#include "kit/wire/Message.h"
#include "kit/wire/MirlNetwork.h"
#include "platform/Advertiser.h"
#include "platform/AppDirectory.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"
#include "platform/WindowCapture.h"
#include "platform/WindowServer.h"

namespace mirl {

class HostServer {
  public:
    /// Makes a listener for the given parameters and port, or says why the system refused.
    using ListenerFactory = std::function<std::expected<std::shared_ptr<Listener>, LinkError>(
        LinkParameters, std::uint16_t port)>;

    struct Services {
        Queue& queue;  ///< "mirlbeam.server"; every listener and connection reports here.
        ListenerFactory makeListener;
        platform::Defaults& defaults;
        platform::Advertiser& advertiser;
        /// The name people know this computer by; nothing when the system has none.
        std::function<std::optional<std::string>()> computerName;
        std::filesystem::path supportFolder;
        std::uint16_t port = MirlNetwork::port;

        // The desktop's windows, their pictures and its apps.
        platform::WindowServer& windows;
        platform::WindowCapturer& capturer;
        platform::Displays& displays;
        platform::AppDirectory& apps;
        Queue& fitterQueue;   ///< "mirlbeam.fitter".
        Queue& captureQueue;  ///< "mirlbeam.capture".
        /// Runs work that waits (bringing a window up, opening an app, scanning the installed apps) off
        /// the server queue, several at a time.
        std::function<void(Task)> runTask;
        SleepFunction sleep;
        /// Makes the short-lived queues that keep displays dimmed while the invisible display changes.
        std::function<std::unique_ptr<Queue>(std::string name)> makeQueue;
        /// This program itself: its windows are never offered, nor its app.
        WindowCatalogue::OwnProgram own;

        /// What the injector posts with, and its queues.
        InputInjector::Services input;
        /// What a terminal's shell is started with.
        TerminalLaunch terminalLaunch;
        /// Kept on while a device is admitted.
        platform::DisplaySleep& displaySleep;
        /// The privacy curtain, which lives on the main thread: both are called on `main`.
        struct Curtain {
            Queue& main;
            /// Covers the screens for the named device; whether the curtain is up afterwards.
            std::function<bool(const std::string& device)> raise;
            std::function<void()> lower;
        } curtain;
    };

    /// What the menu panel shows about the admitted device.
    struct Activity {
        std::string device;
        std::optional<std::string> app;
        std::optional<std::int64_t> milliseconds;
        std::optional<std::int64_t> framesPerSecond;
        std::vector<AppInfo> tabs;
        std::vector<AppInfo> others;
        bool operator==(const Activity&) const = default;
    };

    // Times and limits of admission.
    /// The user default that is true while sharing is switched off.
    static constexpr const char* pausedKey = "isPaused";
    static constexpr std::size_t waitingLimit = 16;
    static constexpr Duration helloTime = 10s;
    static constexpr Duration closeDelay = 300ms;
    static constexpr Duration relistenDelay = 500ms;
    static constexpr int relistenLimit = 19;
    static constexpr int quietFailures = 5;  ///< Listener failures shown no text.
    static constexpr double tunnelStartRate = 2'000'000;
    static constexpr double startRate = 24'000'000;
    static constexpr double maxRate = 24'000'000;
    static constexpr std::size_t tabLimit = 100;
    /// A device ping answered behind more video than this is worth a log line.
    static constexpr std::int64_t echoWarningBytes = 300'000;

    // The picture.
    static constexpr int iconSide = 120;
    /// A frame other than a key frame is dropped while more than this waits on the connection.
    static constexpr std::int64_t maxBytesInFlight = 1'500'000;
    /// A new bitrate is passed to the stream only when it moved by more than this share of the last.
    static constexpr double bitrateChange = 0.04;
    static constexpr std::size_t frameTimesLimit = 120;
    static constexpr std::size_t frameTimesTrim = 60;
    static constexpr Duration pingInterval = 4s;
    static constexpr std::size_t pendingPingLimit = 20;
    static constexpr Duration pictureCheckDelay = 3s;
    static constexpr Duration switchReportDelay = 4s;
    /// After an unlock the session's windows take a moment to come back.
    static constexpr Duration unlockSettle = 300ms;
    static constexpr Duration stallWatchInterval = 100ms;
    static constexpr Duration stallThreshold = 50ms;
    static constexpr double slowPing = 0.15;

    explicit HostServer(Services services);
    ~HostServer();
    HostServer(const HostServer&) = delete;
    HostServer& operator=(const HostServer&) = delete;

    /// Every status line: the idle text, "Connected to ...", or an error. On the queue.
    std::function<void(const std::string&)> onStatus;
    /// The name of a device that has just paired. On the queue.
    std::function<void(const std::string&)> onPaired;

    /// Loads or creates the paired-device store, then listens unless sharing is off. Fails with a
    /// sentence; the caller shows "Could not start: " and it.
    std::expected<void, std::string> start();
    /// Switches sharing on or off, and waits until the listener follows.
    void setSharing(bool on);
    /// The secret of the pairing window that is open now, or nothing when it closed.
    void offer(std::optional<PairingSecret> secret);
    /// Forgets a paired device: its key leaves the listener and its connection ends at once.
    void forget(const std::string& deviceID);
    void setAwayStatus(AwayStatus status);
    /// Ends the admitted device's connection without a word.
    void disconnect();
    /// Stops listening, ends what the device is doing and puts every fitted window back; the process
    /// is about to end. Waits for the windows.
    void stop();
    /// The device turned an app's tab on or off in the panel: reload the lists, then tell it.
    void setTab(const std::string& bundleID, bool isOn);
    /// Sends the device fresh window lists, when one is admitted.
    void refreshWindowList();
    /// The person at this computer took it back: the device is told and heard no more, its picture
    /// stops, every terminal is hung up and sharing goes off, all in one step of the queue, so that no
    /// hello is admitted in between. Gives the last admitted device's name. Waits for the queue.
    std::string takeBack();
    /// The screen was unlocked: the device's lists are sent again and its picture restarted.
    void resumeAfterUnlock();
    /// The user turned terminals on or off: the device hears of it at once.
    void setAllowsTerminal(bool allowed);

    // Readers; each waits for the queue.
    std::vector<PairedPhone> pairedPhones();
    std::optional<std::string> hostID();
    std::optional<Activity> activity();
    bool allowsTerminal();

    Queue& queue() { return queue_; }

  private:
    // Listening.
    std::expected<void, LinkError> startListening();
    void relisten();
    void listenerStateChanged(Listener::State state, const std::optional<LinkError>& error);
    void scheduleRelisten();
    std::vector<PairingSecret> keyList() const;
    void advertise();

    // Admission.
    void connectionAccepted(std::shared_ptr<Transport> transport);
    void greet(const std::shared_ptr<MirlConnection>& connection);
    void messageArrived(const Message& message, const std::shared_ptr<MirlConnection>& from);
    void helloReceived(const Hello& hello, const std::shared_ptr<MirlConnection>& from);
    void helloTimedOut(const std::shared_ptr<MirlConnection>& connection);
    void admit(const std::shared_ptr<MirlConnection>& connection, const Hello& hello,
               const std::string& deviceID);
    void refuse(const std::shared_ptr<MirlConnection>& connection, const std::string& reason);
    void deviceConnected(const std::shared_ptr<MirlConnection>& connection, const std::string& name,
                         const std::string& deviceID);
    void connectionClosed(const std::shared_ptr<MirlConnection>& connection,
                          const std::optional<LinkError>& error);
    /// Cancels the connection after `closeDelay`, keeping it until its close report.
    void cancelLater(const std::shared_ptr<MirlConnection>& connection);
    /// Cancels the connection now, keeping it until its close report.
    void letGo(const std::shared_ptr<MirlConnection>& connection);
    Hello ownHello() const;

    // Dispatch.
    void handleClientMessage(const Message& message);
    /// The input rows; false for any other message.
    bool handleInput(const Message& message);
    void pingArrived(std::uint32_t id);
    void textFieldTapped(const std::shared_ptr<WindowStream>& stream);
    void caretArrived(const std::shared_ptr<WindowStream>& stream, const CaretStatus& status);

    // Window, app and icon lists.
    /// Sends the device the lists; `then` runs after, on the queue, when they could be read.
    void loadWindows(std::function<void()> then = nullptr);
    void loadWindowsNow();
    void listsLoaded(const WindowCatalogue::Shareable& lists, const std::vector<std::function<void()>>& then);
    /// A terminal's window, or one of an app with a terminal inside: typing into it can reach a shell.
    /// It asks the desktop entries, so a listing asks it off the queue; any thread. Judged by what the
    /// record says of its process, as the listing saw it.
    bool givesShell(const platform::WindowRecord& window);
    /// Whether the desktop entry of an app is a terminal's, or runs in one; any thread.
    bool entryGivesShell(const std::string& appID);
    /// The device sees an app that gives a shell while terminals are off: it is told, and the window
    /// goes from its view and its lists.
    void withdrawShell();
    /// Keys for `stream` were dropped: its app opened a terminal inside itself.
    void shellReached(const std::shared_ptr<WindowStream>& stream);
    void sendIcon(const std::string& bundleID);
    void listInstalledApps(bool includingTerminals);
    void listInstalledAppsNow();
    void installedAppsListed(std::vector<InstalledApps::App> apps);
    void tellPhone(const std::string& text);

    // The privacy curtain.
    void setPrivacy(bool on);
    /// Admits a device whose hello asked for the curtain, once the curtain has answered.
    void admitCovered(const std::shared_ptr<MirlConnection>& connection, const Hello& hello,
                      const std::string& deviceID);
    void sendPrivacyState();
    /// Raises the curtain for the named device, or lowers it given nothing, on the main thread; then
    /// `answered` on the queue with whether it is up.
    void askCurtain(std::optional<std::string> raiseFor, std::function<void(bool)> answered);

    // Terminals.
    TerminalService& terminals();
    /// The terminal rows; false for any other message.
    bool handleTerminal(const Message& message);
    /// The admitted device's own terminal; nothing without one or while terminals are off.
    TerminalSession* clientTerminal(std::uint32_t id);

    // Streams.
    void startStreaming(platform::WindowID window, bool retry);
    void bringUp(const platform::WindowRecord& window, const std::shared_ptr<WindowStream>& stream,
                 const std::shared_ptr<bool>& frameSeen, bool retry, const std::string& appName);
    void startCapture(const std::shared_ptr<WindowStream>& stream, const std::shared_ptr<bool>& frameSeen,
                      bool retry, const std::string& appName);
    void sendSidebarAvailable(bool available, const std::shared_ptr<WindowStream>& stream);
    /// Fits the current stream's window to the viewport, or returns it without one, keeping the stream's
    /// frames back meanwhile; then `then`, on the queue (at once for a stream that is not current).
    void refit(const std::shared_ptr<WindowStream>& stream, std::function<void()> then);
    /// Refits the shown window to the newest viewport, one refit at a time.
    void refitToViewport();
    void refitToViewportNow();
    void setViewport(float width, float height);
    void checkPicture(const std::shared_ptr<bool>& frameSeen, const std::shared_ptr<WindowStream>& stream,
                      bool retry, platform::WindowID window);
    void captureFailed(const std::string& error, const std::shared_ptr<WindowStream>& stream, bool retry,
                       platform::WindowID window);
    void streamEnded(const std::shared_ptr<WindowStream>& stream);
    void reportSwitch(TimePoint at);
    void startStallWatch();
    void releaseWindow(platform::WindowID window);

    // Video, pings and the link.
    void configReady(const VideoConfig& config);
    void frameEncoded(const VideoFrame& frame);
    void updateLink();
    void ping(const std::shared_ptr<MirlConnection>& connection);
    void pingAnswered(std::uint32_t id);

    // Opening apps.
    void openApp(const std::string& bundleID);
    void appOpened(const std::optional<platform::WindowRecord>& window, std::int64_t token,
                   const std::string& name);

    // Shared steps.
    void reset();
    /// Sharing on or off, within a step of the queue; nothing when it already is.
    void switchSharing(bool on);
    /// From now on the admitted device is heard no more and told nothing but why it is leaving: its
    /// picture stops and its terminals let go of it.
    void muteClient();
    /// Sends to the admitted device unless there is none or it is muted; true when sent.
    bool sendToClient(const Message& message);
    std::string statusText() const;
    bool isPaused() const;
    void report(const std::string& status);

    Queue& queue_;
    Services services_;
    Lifetime lifetime_;

    std::shared_ptr<Listener> listener_;
    std::shared_ptr<MirlConnection> client_;
    std::deque<std::shared_ptr<MirlConnection>> silent_;
    /// Refused, replaced or dropped connections, held until their close report.
    std::set<std::shared_ptr<MirlConnection>> leaving_;
    std::optional<std::string> clientID_;
    std::optional<PairedPhones> phones_;
    std::optional<PairingSecret> offered_;
    std::string clientName_ = "iPhone";
    /// Counts the device's requests that make an app's opening stale; read by the opening's wait too.
    std::atomic<std::int64_t> openRequest_ = 0;
    /// Counts take-backs: a curtain's answer to a wish made before the newest one is void.
    std::uint64_t takeBacks_ = 0;
    std::vector<AppInfo> tabs_;
    LinkPacer pacer_{startRate, maxRate};
    std::optional<AwayStatus> awayStatus_;

    // The picture.
    WindowCatalogue catalogue_;
    WindowFitter fitter_;
    /// Made with the server, let go with it; its queue has stopped by then.
    std::unique_ptr<InputInjector> input_;
    DisplayAwake display_;
    /// Made on first use.
    std::unique_ptr<TerminalService> terminals_;
    bool isTyping_ = false;
    std::optional<CaretStatus> lastCaret_;
    std::shared_ptr<WindowStream> stream_;
    std::map<platform::WindowID, platform::WindowRecord> windows_;
    std::map<std::string, platform::RunningApp> windowless_;
    std::map<std::string, InstalledApps::App> installed_;
    std::set<platform::WindowID> openTabs_;
    std::optional<std::string> showing_;
    std::optional<Viewport::Size> viewport_;
    /// Viewports can come far faster than a window follows them, and each refit queued behind the
    /// others would hold up every later fit, the next visit's included.
    OneAtATime refittingToViewport_;
    /// Each listing reads every window of the desktop; the requests that came while one was under
    /// way are answered together by the next.
    OneAtATime listingWindows_;
    std::vector<std::function<void()>> listedNow_, listedNext_;
    OneAtATime listingInstalled_;
    bool installedWithTerminals_ = false;
    /// The latest window switch, until it is reported.
    struct SwitchTrace {
        TimePoint at;
        std::optional<Duration> firstFrame;
        std::uint64_t keyframe = 0;  ///< Bytes of the first key frame sent.
        std::uint64_t peak = 0;      ///< Most bytes in flight seen at a frame send.
    };
    std::optional<SwitchTrace> switchTrace_;
    RepeatingTimer stallWatch_;
    TimePoint stallExpected_{};
    /// The last pacing decision passed to the stream.
    struct Link {
        bool isFull = false;
        double bitrate = startRate;
    } link_;
    std::deque<TimePoint> frameTimes_;
    std::map<std::uint32_t, TimePoint> pings_;

    // The small ones last, together.
    std::uint32_t pingCount_ = 0;
    int relistenAttempts_ = 0;
    /// Set by `stop`: the waits of tasks still running end at once, so that the program can end.
    std::atomic<bool> stopping_{false};
    /// Set from the moment the device is taken back or forgotten, or sharing goes off: its connection
    /// lingers until it closes, but nothing it says is acted on any more, and it is told nothing but
    /// why it is leaving (`sendToClient`).
    bool clientMuted_ = false;
    bool curtainIsUp_ = false;
    /// Whether this desktop can be covered at all; from `start`.
    bool canCover_ = false;
    /// The device that raised the curtain last.
    std::optional<std::string> curtainOwner_;
    /// A device's wish for the curtain is being carried out on the main thread, and the newest wish
    /// that came meanwhile: a burst of wishes queued there would hold up the main thread for minutes.
    bool askingCurtain_ = false;
    std::optional<bool> nextPrivacyWish_;
    bool droppedSinceKeyframe_ = false;
};

}  // namespace mirl
