#include "platform/linux/avahi/AvahiAdvertiser.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include "kit/base/Log.h"
#include "kit/base/Text.h"

namespace mirl::platform {
namespace {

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

AvahiAdvertiser::AvahiAdvertiser()
    : loop_("advertised", {.running = [this](AvahiClient* client) { commit(client); },
                           .settling =
                               [this] {
                                   if (group_) avahi_entry_group_reset(group_.get());
                               },
                           .lost = [this] { group_.reset(); }}) {
    loop_.start();
}

AvahiAdvertiser::~AvahiAdvertiser() {
    loop_.stop();
}

void AvahiAdvertiser::publish(const Service& service) {
    auto held = loop_.lock();
    if (wanted_ == service) return;
    wanted_ = service;
    name_ = labelName(service.name);
    // A new client commits by itself once its daemon runs.
    if (loop_.connectIfNone()) return;
    if (auto* client = loop_.running()) commit(client);
}

void AvahiAdvertiser::withdraw() {
    auto held = loop_.lock();
    if (!wanted_) return;
    wanted_.reset();
    name_.clear();
    if (group_) avahi_entry_group_reset(group_.get());
    logger().info("withdrew the advertisement");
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
