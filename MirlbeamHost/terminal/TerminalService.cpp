#include "MirlbeamHost/terminal/TerminalService.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "kit/base/Log.h"
#include "kit/wire/Message.h"

namespace mirl {

namespace {

spdlog::logger& logger() {
    return log("terminal");
}

/// Ids are never reused while the program runs, and differ from run to run.
std::uint32_t firstID() {
    std::random_device seed;
    std::uniform_int_distribution<std::uint32_t> below(0, 2'147'483'646);
    return 1 + below(seed);
}

}  // namespace

TerminalService::TerminalService(Queue& queue, platform::Defaults& defaults, TerminalLaunch launch)
    : queue_(queue), defaults_(defaults), launch_(std::move(launch)), nextID_(firstID()) {}

TerminalService::~TerminalService() {
    // The queue that would run the later kills ends with the program; a shell that saves its history
    // on the hang-up still gets to.
    auto until = std::chrono::steady_clock::now() + endGrace;
    for (const auto& [id, session] : sessions_)
        if (!session->isReading()) session->waitForExit(until);
}

std::uint16_t TerminalService::clampColumns(std::uint16_t columns) {
    return std::clamp(columns, minColumns, maxColumns);
}

std::uint16_t TerminalService::clampRows(std::uint16_t rows) {
    return std::clamp(rows, minRows, maxRows);
}

bool TerminalService::isAllowed() const {
    return defaults_.boolean(settingKey);
}

void TerminalService::setAllowed(bool allowed) {
    MIRL_ASSERT_ON(queue_);
    defaults_.setBoolean(settingKey, allowed);
    logger().info("terminal {}", allowed ? "allowed" : "turned off");
    if (!allowed) closeAll();
}

TerminalList TerminalService::list(const std::string& owner) const {
    MIRL_ASSERT_ON(queue_);
    TerminalList list{isAllowed(), {}};
    if (!list.isAllowed) return list;
    for (const auto& [id, session] : sessions_)
        if (session->owner == owner) list.terminals.push_back({id, Text(session->title())});
    return list;
}

void TerminalService::show(std::uint32_t id, std::uint64_t have, std::uint16_t columns, std::uint16_t rows,
                           const std::string& owner, const std::shared_ptr<MirlConnection>& client) {
    MIRL_ASSERT_ON(queue_);
    if (!isAllowed()) {
        client->send(msg::Error{Text(turnedOffText)});
        return;
    }
    columns = clampColumns(columns);
    rows = clampRows(rows);
    std::uint64_t position = 0;
    if (id != 0) {
        auto found = sessions_.find(id);
        if (found == sessions_.end() || found->second->owner != owner) {
            client->send(msg::TerminalClosed{id});
            return;
        }
        auto& session = *found->second;
        session.resize(columns, rows);
        const auto& output = session.output();
        // A copy that cannot be continued is sent again whole.
        position = have >= output.start() && have <= output.live() ? have : output.start();
    } else {
        if (sessions_.size() >= terminalLimit) {
            client->send(msg::Error{Text(tooManyText)});
            return;
        }
        auto session = std::make_unique<TerminalSession>(nextID_, owner, queue_, launch_);
        if (auto started = session->start(columns, rows); !started) {
            logger().error("open: {}", started.error().message());
            client->send(msg::Error{Text(openFailedText + started.error().message())});
            return;
        }
        id = nextID_++;
        session->onOutput = lifetime_([this, id] { pump(id); });
        session->onExit = lifetime_([this, id] { ended(id); });
        position = session->output().start();
        sessions_.emplace(id, std::move(session));
        logger().info("opened terminal {}", id);
    }
    client->send(msg::TerminalShown{id, position, sessions_.at(id)->output().live()});
    attached_ = Attached{id, position, client};
    pump(id);
}

TerminalSession* TerminalService::session(std::uint32_t id, const std::string& owner) {
    MIRL_ASSERT_ON(queue_);
    if (!isAllowed()) return nullptr;
    auto found = sessions_.find(id);
    if (found == sessions_.end() || found->second->owner != owner) return nullptr;
    return found->second.get();
}

void TerminalService::closeAll(const std::optional<std::string>& owner) {
    MIRL_ASSERT_ON(queue_);
    for (auto& [id, session] : sessions_)
        if (!owner || session->owner == *owner) session->close();
}

void TerminalService::detach() {
    MIRL_ASSERT_ON(queue_);
    attached_.reset();
}

void TerminalService::pump(std::uint32_t id) {
    MIRL_ASSERT_ON(queue_);
    if (!attached_ || attached_->id != id) return;
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    const auto& output = found->second->output();
    auto& client = *attached_->client;
    // A few pieces a turn keep up with what one readiness report reads, so that a link that keeps up
    // loses nothing to the window's trimming, while video and input still get the queue between turns.
    // The link counts a piece only once its send ran, so the mark is looked at once a turn.
    if (attached_->sent < output.live() && client.bytesInFlight() < congestion) {
        if (attached_->sent < output.start()) {
            // The window moved on past bytes that never went out; the device goes on from its start.
            client.send(msg::TerminalShown{id, output.start(), output.live()});
            attached_->sent = output.start();
        }
        for (int pieces = 0; pieces < piecesPerTurn && attached_->sent < output.live(); ++pieces) {
            auto bytes = output.read(attached_->sent, piece);
            attached_->sent += bytes.size();
            client.send(msg::TerminalOutput{id, std::move(bytes)});
        }
    }
    if (attached_->sent >= output.live() || isRetrying_) return;
    isRetrying_ = true;
    // A retry pumps whichever terminal is attached when it runs, so that switching terminals never
    // leaves output waiting for more to come.
    auto retry = lifetime_([this] {
        isRetrying_ = false;
        if (attached_) pump(attached_->id);
    });
    if (client.bytesInFlight() < congestion)
        queue_.async(std::move(retry));
    else
        queue_.after(congestionPoll, std::move(retry));
}

void TerminalService::ended(std::uint32_t id) {
    MIRL_ASSERT_ON(queue_);
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    logger().info("terminal {} ended", id);
    if (attached_ && attached_->id == id) {
        const auto& output = found->second->output();
        // As in the pump: a device whose copy the window left behind hears where the last piece starts.
        if (attached_->sent < output.start())
            attached_->client->send(msg::TerminalShown{id, output.start(), output.live()});
        attached_->client->send(
            msg::TerminalOutput{id, output.read(std::max(attached_->sent, output.start()), lastPiece)});
        attached_->client->send(msg::TerminalClosed{id});
        detach();
    }
    // The terminal is still in its own exit handler, which touches nothing after this.
    sessions_.erase(found);
}

}  // namespace mirl
