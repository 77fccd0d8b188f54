#include "platform/linux/avahi/AvahiAdvertiser.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/timeval.h>

#include <chrono>

#include "kit/base/Log.h"
#include "kit/base/Text.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// How often a client is tried again while there is no system bus.
constexpr std::chrono::milliseconds retryInterval = 5s;
/// A service name is one DNS label.
constexpr std::size_t longestName = 63;
/// Each collision gives a new alternative; more than this many in a row means something else is wrong.
constexpr int mostRenames = 20;

spdlog::logger& logger() {
    return log("dnssd");
}

struct StringListFree {
    void operator()(AvahiStringList* list) const { avahi_string_list_free(list); }
};
struct AvahiFree {
    void operator()(char* text) const { avahi_free(text); }
};

/// Holds the poll's lock, which every call into the library from outside the poll thread needs.
class PollLock {
  public:
    explicit PollLock(AvahiThreadedPoll* poll) : poll_(poll) { avahi_threaded_poll_lock(poll_); }
    ~PollLock() { avahi_threaded_poll_unlock(poll_); }
    PollLock(const PollLock&) = delete;
    PollLock& operator=(const PollLock&) = delete;

  private:
    AvahiThreadedPoll* poll_;
};

/// `name` as valid UTF-8, cut at a character's boundary to fit a DNS label.
std::string labelName(std::string_view name) {
    std::string valid = validUtf8(name);
    if (valid.size() <= longestName) return valid;
    std::size_t end = longestName;
    while (end > 0 && (static_cast<unsigned char>(valid[end]) & 0xC0) == 0x80) --end;
    valid.resize(end);
    return valid;
}

std::string clientError(AvahiClient* client) {
    return avahi_strerror(avahi_client_errno(client));
}

}  // namespace

AvahiAdvertiser::AvahiAdvertiser() : poll_(avahi_threaded_poll_new()) {
    if (!poll_) {
        logger().error("cannot advertise: no poll for the Avahi client");
        return;
    }
    connect();
    if (avahi_threaded_poll_start(poll_.get()) < 0)
        logger().error("cannot advertise: the poll thread did not start");
}

AvahiAdvertiser::~AvahiAdvertiser() {
    if (poll_) avahi_threaded_poll_stop(poll_.get());
}

void AvahiAdvertiser::publish(const Service& service) {
    if (!poll_) return;
    PollLock lock(poll_.get());
    if (wanted_ == service) return;
    wanted_ = service;
    name_ = labelName(service.name);
    if (!client_) {
        connect();
    } else if (avahi_client_get_state(client_.get()) == AVAHI_CLIENT_S_RUNNING) {
        commit(client_.get());
    }
}

void AvahiAdvertiser::withdraw() {
    if (!poll_) return;
    PollLock lock(poll_.get());
    if (!wanted_) return;
    wanted_.reset();
    name_.clear();
    if (group_) avahi_entry_group_reset(group_.get());
    logger().info("withdrew the advertisement");
}

void AvahiAdvertiser::connect() {
    group_.reset();
    client_.reset();
    int error = 0;
    // The client's first states arrive during this call, before it is stored: the callbacks use the
    // client they are given.
    client_.reset(avahi_client_new(avahi_threaded_poll_get(poll_.get()), AVAHI_CLIENT_NO_FAIL, onClientState,
                                   this, &error));
    if (client_) {
        reportedNoBus_ = false;
        return;
    }
    if (!reportedNoBus_)
        logger().warn("not advertised until a system bus appears: {}", avahi_strerror(error));
    reportedNoBus_ = true;
    retryIn(static_cast<unsigned>(retryInterval.count()));
}

void AvahiAdvertiser::retryIn(unsigned milliseconds) {
    timeval when{};
    avahi_elapse_time(&when, milliseconds, 0);
    const AvahiPoll* api = avahi_threaded_poll_get(poll_.get());
    if (retry_) {
        api->timeout_update(retry_.get(), &when);
    } else {
        retry_ = {api->timeout_new(api, &when, onRetry, this), AvahiTimeoutFree{api}};
    }
}

void AvahiAdvertiser::onRetry(AvahiTimeout*, void* self) {
    auto& me = *static_cast<AvahiAdvertiser*>(self);
    // A publish may have made a client since the timer was set.
    if (!me.client_ || avahi_client_get_state(me.client_.get()) == AVAHI_CLIENT_FAILURE) me.connect();
}

void AvahiAdvertiser::onClientState(AvahiClient* client, AvahiClientState state, void* self) {
    auto& me = *static_cast<AvahiAdvertiser*>(self);
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (me.reportedNoDaemon_) logger().info("the Avahi daemon is running");
            me.reportedNoDaemon_ = false;
            me.commit(client);
            break;
        case AVAHI_CLIENT_S_REGISTERING:
        case AVAHI_CLIENT_S_COLLISION:
            // The daemon is settling this computer's own host name; services follow once it runs.
            if (me.group_) avahi_entry_group_reset(me.group_.get());
            break;
        case AVAHI_CLIENT_CONNECTING:
            if (!me.reportedNoDaemon_) logger().warn("not advertised until the Avahi daemon runs");
            me.reportedNoDaemon_ = true;
            break;
        case AVAHI_CLIENT_FAILURE:
            logger().warn("lost the Avahi daemon: {}", clientError(client));
            // A client cannot be freed inside its own callback, and a failed one never recovers: a new
            // one, made from the poll loop, waits for the next daemon.
            me.retryIn(0);
            break;
    }
}

void AvahiAdvertiser::commit(AvahiClient* client) {
    if (!wanted_) {
        if (group_) avahi_entry_group_reset(group_.get());
        return;
    }
    if (group_) {
        avahi_entry_group_reset(group_.get());
    } else {
        group_.reset(avahi_entry_group_new(client, onGroupState, this));
        if (!group_) {
            logger().error("cannot advertise: {}", clientError(client));
            return;
        }
    }
    AvahiStringList* entries = nullptr;
    for (const auto& [key, value] : wanted_->txt)
        entries = avahi_string_list_add_pair(entries, key.c_str(), value.c_str());
    std::unique_ptr<AvahiStringList, StringListFree> txt(entries);

    for (int renames = 0;; ++renames) {
        int r = avahi_entry_group_add_service_strlst(
            group_.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags{}, name_.c_str(),
            wanted_->type.c_str(), nullptr, nullptr, wanted_->port, txt.get());
        if (r == AVAHI_ERR_COLLISION && renames < mostRenames) {
            takeAlternativeName();
            continue;
        }
        if (r < 0) {
            logger().error("cannot advertise {} as {}: {}", wanted_->type, name_, avahi_strerror(r));
            return;
        }
        break;
    }
    if (int r = avahi_entry_group_commit(group_.get()); r < 0)
        logger().error("cannot advertise {} as {}: {}", wanted_->type, name_, avahi_strerror(r));
}

void AvahiAdvertiser::takeAlternativeName() {
    std::unique_ptr<char, AvahiFree> alternative(avahi_alternative_service_name(name_.c_str()));
    if (!alternative) return;
    logger().info("the name {} is taken; advertising as {}", name_, alternative.get());
    name_ = alternative.get();
}

void AvahiAdvertiser::onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    auto& me = *static_cast<AvahiAdvertiser*>(self);
    switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            logger().info("advertised {} as {}", me.wanted_ ? me.wanted_->type : "", me.name_);
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Another computer on the network has the name.
            me.takeAlternativeName();
            me.commit(avahi_entry_group_get_client(group));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            logger().error("the advertisement failed: {}", clientError(avahi_entry_group_get_client(group)));
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
    }
}

}  // namespace mirl::platform
