// What the host sends. Video and pings stay on the network queue; everything else is applied to the
// model on the main queue, in arrival order, while its connection is still the current one.

#include <cmath>

#include "MirlbeamHost/viewer/SessionLink.h"
#include "kit/base/LagStamps.h"

namespace mirl {
namespace {

// Takes in what the connection delivers and decides where it is applied. receive feeds frames to
// the video, reports the bytes read and matches ping answers itself, and posts a hello to
// helloReceived and the remaining kinds to handle. handle updates the model, after rectangles and
// cursors have passed the range checks here. Messages that end the visit call endVisit first and
// set the trouble afterwards, which also keeps tryResume from reconnecting.
bool isFinite(float v) {
    return std::isfinite(v);
}

/// The part of the picture that is the window, or nothing for a rectangle that is not one.
std::optional<PictureRect> usableRect(PictureRect r) {
    // Tested before clamping, because NaN passes through std::clamp unchanged.
    if (!isFinite(r.x) || !isFinite(r.y) || !isFinite(r.width) || !isFinite(r.height)) return std::nullopt;
    float x = std::clamp(r.x, 0.0F, 1.0F);
    float y = std::clamp(r.y, 0.0F, 1.0F);
    // The size is cut to what is left of the picture: x 0.75 with width 0.5 gives 0.25. An x of 1
    // or more leaves 0, which the next test rejects. A negative x moves to 0 without shortening
    // the width.
    float width = std::min(r.width, 1 - x);
    float height = std::min(r.height, 1 - y);
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    return PictureRect{x, y, width, height};
}

/// The host's pointer, or nothing for an image or size that can't be shown.
std::optional<Cursor> usableCursor(const msg::Cursor& c, double maxSide) {
    if (!isFinite(c.width) || !isFinite(c.height) || !isFinite(c.hotX) || !isFinite(c.hotY))
        return std::nullopt;
    // Size limits come before the image is decoded, so an oversized cursor costs no decoding.
    if (!(c.width > 0) || !(c.height > 0) || double(c.width) > maxSide || double(c.height) > maxSide)
        return std::nullopt;
    auto image = Icon::fromPng(c.png);
    if (!image) return std::nullopt;
    Size size{double(c.width), double(c.height)};
    // Keeps the hot spot within the image: with a width of 16, a hotX of 20 becomes 16.
    Point hot{std::clamp(double(c.hotX), 0.0, size.width), std::clamp(double(c.hotY), 0.0, size.height)};
    return Cursor{std::move(image->png), size, hot};
}

}  // namespace

void Session::receive(const std::shared_ptr<Link>& link, const Message& message) {
    // Network queue.
    auto& connection = *link->connection;
    if (const auto* config = message.as<msg::VideoConfig>()) {
        video_.configure(config->config);
    } else if (const auto* frame = message.as<msg::VideoFrame>()) {
        lag::stamp("read", frame->frame.ptsMicros);
        // The host is sent the running total for this link, not the size of one frame: frames of
        // 1000 and 500 bytes are answered with 1000 and then 1500.
        link->videoBytes += frame->frame.avcc.size();
        connection.send(msg::Received{link->videoBytes});
        if (video_.enqueue(frame->frame)) connection.send(msg::RequestKeyframe{});
    } else if (const auto* ping = message.as<msg::Ping>()) {
        // Bit 31 clear marks the host's own ping, which goes back unchanged. With the bit set it
        // is the answer to one of the viewer's.
        if (!(ping->id & clientPingBit)) {
            connection.send(*ping);
            return;
        }
        auto it = link->pings.sent.find(ping->id);
        // An id can be missing because sendPing clears a list grown too long, or because its
        // answer was already counted and erased.
        if (it == link->pings.sent.end()) return;
        double trip = (s_.net.clock().uptime() - it->second) * 1000;
        link->pings.sent.erase(it);
        // Uptime is in seconds, hence the factor 1000 above. A trip of 0.3 ms would round to 0 and
        // is reported as 1.
        auto ms = std::max<std::int64_t>(std::llround(trip), 1);
        onMainWhileCurrent(link, [this, ms](const auto&) { pingAnswered(ms); });
    } else if (const auto* hello = message.as<msg::Hello>()) {
        onMainWhileCurrent(link,
                           [this, h = hello->hello](const auto& current) { helloReceived(current, h); });
    } else {
        if (const auto* error = message.as<msg::Error>()) {
            // Set before the error is posted to the main queue. The callback keeps the text, so a
            // recovery can clear just this error, and holds the link weakly because video_ belongs
            // to the session, not to the attempt.
            video_.setOnRecovery([this, weak = std::weak_ptr(link), text = error->text] {
                if (auto l = weak.lock(); l && l->isCurrent)
                    onMainWhileCurrent(l, [this, text](const auto&) { errorRecovered(text); });
            });
        }
        onMainWhileCurrent(link, [this, message](const auto&) { handle(message); });
    }
}

// Clears the error only if it is still the one shown; a different, newer text stays.
void Session::errorRecovered(const Text& text) {
    if (m_.phase.is<Phase::Streaming>() && m_.lastError == text) setLastError(std::nullopt);
}

void Session::endVisit() {
    dropConnection();
    stopTyping();
    setPhase({Phase::Browsing{}});
    setLastError(std::nullopt);
}

void Session::handle(const Message& message) {
    // Looked up before any branch ends the visit, since the messages set after endVisit() still
    // name this Mac. It may be null, and then no trouble is set.
    const PairedMac* mac = currentMac();
    if (const auto* list = message.as<msg::WindowList>()) {
        windowListArrived(list->windows);
    } else if (const auto* error = message.as<msg::Error>()) {
        setLastError(error->text);
        // An error during Connecting ends the attempt and returns to pairing with the same target,
        // the error text having been set just above.
        if (m_.phase.is<Phase::Connecting>() && m_.target) {
            dropConnection();
            setPhase({Phase::Pairing{*m_.target}});
        }
    } else if (const auto* apps = message.as<msg::AppList>()) {
        set(m_.windowlessApps, apps->apps, Property::windowlessApps);
    } else if (const auto* opened = message.as<msg::WindowOpened>()) {
        windowOpened(opened->window);
    } else if (const auto* sidebar = message.as<msg::SidebarAvailable>()) {
        set(m_.hasSidebar, sidebar->isAvailable, Property::hasSidebar);
    } else if (const auto* caret = message.as<msg::Caret>()) {
        if (m_.isTyping) set(m_.caret, std::optional(caret->status), Property::caret);
    } else if (const auto* icon = message.as<msg::Icon>()) {
        iconArrived(icon->bundleID.str(), icon->png);
    } else if (const auto* rect = message.as<msg::WindowRect>()) {
        // An unusable rectangle leaves the previous one in place, unlike an unusable cursor, which
        // clears it.
        if (auto usable = usableRect(rect->rect)) set(m_.windowRect, *usable, Property::windowRect);
    } else if (const auto* terminals = message.as<msg::TerminalList>()) {
        set(m_.terminals, terminals->list, Property::terminals);
    } else if (const auto* shown = message.as<msg::TerminalShown>()) {
        terminalShown(shown->id);
    } else if (const auto* gone = message.as<msg::TerminalClosed>()) {
        for (const auto& tab : m_.tabs)
            if (tab.terminal && tab.terminal->id == gone->id) {
                close(tab.id);
                // Closing a tab can change m_.tabs, so the loop must not continue after it.
                break;
            }
    } else if (const auto* away = message.as<msg::AwayStatus>()) {
        // Saved only when the status differs, so repeated reports don't rewrite the record.
        if (mac && mac->away != away->status) {
            PairedMac updated = *mac;
            updated.away = away->status;
            (void)savePaired(std::move(updated));
        }
    } else if (const auto* replaced = message.as<msg::Replaced>()) {
        // wasReplaced, set next, stops tryResume, so this device doesn't take the Mac back by
        // itself; connecting by Mac id resets it.
        endVisit();
        set(m_.wasReplaced, true, Property::wasReplaced);
        if (mac)
            set(m_.trouble,
                Trouble{
                    Text(replaced->by.str() + " is using " + mac->name.str()),
                    Text(
                        "One device at a time can use the Mac. Trying again here disconnects the other one."),
                    Trouble::Fix::tryAgain, mac->id},
                Property::trouble);
    } else if (const auto* tab = message.as<msg::SetTab>()) {
        if (m_.phase.isConnected()) setTab(tab->bundleID.str(), tab->isOn);
    } else if (const auto* installed = message.as<msg::InstalledApps>()) {
        set(m_.installedApps, installed->apps, Property::installedApps);
    } else if (const auto* privacy = message.as<msg::PrivacyState>()) {
        // connect empties m_.privacy, so the first state on each connection is only recorded;
        // checkPrivacy runs for later ones.
        bool first = !m_.privacy;
        set(m_.privacy, std::optional(privacy->state), Property::privacy);
        if (!first) checkPrivacy();
    } else if (const auto* cursor = message.as<msg::Cursor>()) {
        // One that can't be drawn stands for the arrow, not for the cursor before it.
        set(m_.cursor, usableCursor(*cursor, maxCursorSide), Property::cursor);
    } else if (message.is<msg::TextFieldTapped>()) {
        if (m_.phase.is<Phase::Streaming>()) setTyping(true);
    } else if (message.is<msg::SharingOff>()) {
        endVisit();
        if (mac)
            set(m_.trouble,
                Trouble{Text("Sharing is off on " + mac->name.str()),
                        Text("Turn it on in Mirlbeam's menu on the Mac."), Trouble::Fix::tryAgain, mac->id},
                Property::trouble);
    } else if (message.is<msg::TakenBack>()) {
        endVisit();
        clearResume();
        // The stored privacy choice is switched off too, so the next hello to this host doesn't
        // ask for it again.
        if (mac) {
            std::string id = mac->id;
            Text name = mac->name;
            s_.defaults.setBoolean("privacy." + id, false);
            set(m_.privacyChanges, m_.privacyChanges + 1, Property::privacyChanges);
            set(m_.trouble,
                Trouble{
                    Text("Someone at " + name.str() + " took back control"),
                    Text("The Mac is locked and sharing is off. It can be turned on again in Mirlbeam's menu "
                         "there, after unlocking."),
                    Trouble::Fix::tryAgain, id},
                Property::trouble);
        }
    }
}

}  // namespace mirl
