#pragma once
// The one window in which this computer views other hosts, and the viewer's session behind it. The
// session is made when the window is first shown and lives as long as the program, with its paired
// hosts; closing the window ends the visit (tabs saved, no resuming by itself, disconnected) but keeps
// the session for the next opening. The window's size is remembered across runs under the setting
// "Mirlbeam Viewer"; its place is not: it opens centred.
//
// Threads: the main thread, which is the session's main queue. `end` must run before the queues
// and services it was given stop.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MirlbeamHost/viewer/Session.h"
#include "kit/base/MirlTheme.h"
#include "platform/KeyNames.h"
#include "platform/OwnerCheck.h"
#include "platform/PaintFence.h"

namespace mirl {

class Viewer {
  public:
    /// What `main` makes for the viewer; everything must outlive the viewer's `end`.
    struct Platform {
        Queue& net;     ///< "mirlbeam.net".
        Queue& watch;   ///< "mirlbeam.watch".
        Queue& decode;  ///< "mirlbeam.decode".
        /// The transport of one connection, made on the network queue's terms.
        std::function<std::shared_ptr<Transport>(LinkParameters, HostPort)> dial;
        platform::ServiceBrowser& browser;
        platform::NetworkPath& path;
        platform::KeyboardPresence& keyboard;
        platform::VideoDecoders& decoders;
        platform::OwnerCheck& ownerCheck;
        platform::KeyNames& keyNames;
        std::filesystem::path supportFolder;
        std::filesystem::path iconFolder;
        std::function<std::optional<std::string>()> computerName;
        std::function<std::vector<std::string>()> tailscaleAddresses;
        /// Lets the remote view show each new picture at once; nothing leaves it to the toolkit's paint.
        platform::PaintFence* paintFence = nullptr;
    };

    static constexpr int contentWidth = 1100;
    static constexpr int contentHeight = 760;
    /// A remembered window narrower than this opens at the full size instead.
    static constexpr int narrowestRemembered = 500;
    static constexpr const char* frameKey = "Mirlbeam Viewer";

    /// `appearance` says how to draw the owner check's dialog.
    Viewer(Queue& main, platform::Defaults& defaults, Platform platform,
           std::function<MirlTheme::Appearance()> appearance);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    /// Makes what is missing and brings the window forward; an open window keeps its size and place.
    void show();
    /// This computer's own host id, left out of the lists of windows opened from now on.
    void setOwnHostID(std::optional<std::string> id) { ownHostID_ = std::move(id); }
    const std::optional<std::string>& ownHostID() const { return ownHostID_; }
    /// The program ends: the window goes without ending the visit's wishes, and the session with it.
    void end();

    Session* session() const { return session_.get(); }
    QWidget* window() const { return window_; }

  private:
    class Window;
    void windowWillClose();
    void restoreSize(QWidget& window);
    void rememberSize(const QWidget& window);

    Queue& main_;
    platform::Defaults& defaults_;
    Platform platform_;
    std::function<MirlTheme::Appearance()> appearance_;
    std::unique_ptr<Session> session_;
    QPointer<QWidget> window_;
    QPointer<QWidget> closing_;
    std::optional<std::string> ownHostID_;
};

}  // namespace mirl
