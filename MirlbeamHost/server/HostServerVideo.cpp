// The host's half of the video link: frames to the device, dropped until the next key frame while too
// much waits on the connection; the pacer fed by every send, acknowledgement and ping answer; the
// host's own pings; and the summary of the device's activity that the panel shows.

#include <algorithm>
#include <cmath>

#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/LagStamps.h"
#include "kit/base/Log.h"
#include "kit/base/Text.h"

namespace mirl {
void HostServer::configReady(const VideoConfig& config) {
    MIRL_ASSERT_ON(queue_);
    sendToClient(msg::VideoConfig{config});
}

void HostServer::frameEncoded(const VideoFrame& frame) {
    MIRL_ASSERT_ON(queue_);
    if (!client_ || clientMuted_) return;
    if (frame.isKeyframe) {
        droppedSinceKeyframe_ = false;
    } else {
        if (droppedSinceKeyframe_) return;
        if (client_->bytesInFlight() > maxBytesInFlight) {
            droppedSinceKeyframe_ = true;
            if (stream_) stream_->requestKeyframe();
            return;
        }
    }
    client_->send(msg::VideoFrame{frame});
    lag::stamp("sent", frame.ptsMicros);
    TimePoint now = queue_.clock().now();
    if (switchTrace_) {
        if (!switchTrace_->firstFrame) switchTrace_->firstFrame = now - switchTrace_->at;
        if (switchTrace_->keyframe == 0 && frame.isKeyframe) switchTrace_->keyframe = frame.avcc.size();
        switchTrace_->peak =
            std::max(switchTrace_->peak, std::uint64_t(std::max<std::int64_t>(0, client_->bytesInFlight())));
    }
    pacer_.sent(frame.avcc.size(), queue_.clock().uptime());
    frameTimes_.push_back(now);
    if (frameTimes_.size() > frameTimesLimit)
        frameTimes_.erase(frameTimes_.begin(), frameTimes_.begin() + std::ptrdiff_t(frameTimesTrim));
    updateLink();
}

void HostServer::updateLink() {
    MIRL_ASSERT_ON(queue_);
    bool hold = pacer_.shouldHold(queue_.clock().uptime());
    double bitrate = pacer_.bitrate();
    if (hold == link_.isFull && std::abs(bitrate - link_.bitrate) <= bitrateChange * link_.bitrate) return;
    link_ = {hold, bitrate};
    if (stream_) stream_->setLink(bitrate, hold);
}

void HostServer::ping(const std::shared_ptr<MirlConnection>& connection) {
    MIRL_ASSERT_ON(queue_);
    if (connection != client_ || clientMuted_) return;
    if (pings_.size() > pendingPingLimit) pings_.clear();
    ++pingCount_;
    pings_[pingCount_] = queue_.clock().now();
    connection->send(msg::Ping{pingCount_});
    std::weak_ptr<MirlConnection> weak = connection;
    queue_.after(pingInterval, lifetime_([this, weak] {
                     if (auto alive = weak.lock()) ping(alive);
                 }));
}

void HostServer::pingAnswered(std::uint32_t id) {
    MIRL_ASSERT_ON(queue_);
    auto sent = pings_.find(id);
    if (sent == pings_.end()) return;
    TimePoint now = queue_.clock().now();
    double rtt = Seconds(now - sent->second).count();
    pings_.erase(sent);
    pacer_.pinged(rtt, queue_.clock().uptime());
    if (rtt > slowPing)
        log("server").info("lag: ping took {} ms, {} KB on the way, link {} kbps", std::int64_t(rtt * 1000),
                           client_ ? client_->bytesInFlight() / 1000 : 0,
                           std::int64_t(pacer_.speed() / 1000));
    updateLink();
}

std::optional<HostServer::Activity> HostServer::activity() {
    std::optional<Activity> result;
    queue_.sync([&] {
        if (!client_) return;
        TimePoint now = queue_.clock().now();
        auto count =
            std::count_if(frameTimes_.begin(), frameTimes_.end(), [&](TimePoint t) { return t > now - 1s; });
        Activity activity;
        activity.device = clientName_;
        activity.app = showing_;
        if (double rtt = pacer_.baseRTT(); std::isfinite(rtt))
            activity.milliseconds = std::llround(rtt * 1000);
        if (count >= 2) activity.framesPerSecond = count;
        activity.tabs = tabs_;

        std::map<std::string, AppInfo> others;
        for (const auto& [id, window] : windows_) {
            auto info = WindowCatalogue::windowInfo(window);
            if (info.bundleID && !info.bundleID->empty())
                others[*info.bundleID] = {*info.bundleID, info.appName};
        }
        for (const auto& [id, app] : windowless_) others[id] = WindowCatalogue::appInfo(app);
        for (const auto& tab : tabs_) others.erase(tab.bundleID);
        for (auto& [id, app] : others) activity.others.push_back(std::move(app));
        std::stable_sort(activity.others.begin(), activity.others.end(),
                         [](const AppInfo& a, const AppInfo& b) { return localizedLess(a.name, b.name); });
        result = std::move(activity);
    });
    return result;
}

}  // namespace mirl
