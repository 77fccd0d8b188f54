/*
 * Keeps a live table of services and posts the resolved ones as a whole set. When the client loop
 * says the daemon is running, one service browser is opened for the default domain and one for
 * each domain the daemon announces. Each service they report gets a table entry and a resolver,
 * and the resolver's answers fill in or clear the entry's result. Changes to those results end in
 * a report, which posts only if the set differs from the last one. All this state is shared
 * between the callbacks without locks of its own, so it may be touched only on the poll thread or
 * under the poll's lock.
 */
#include "platform/linux/avahi/AvahiBrowser.h"

#include <avahi-common/address.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <net/if.h>

#include <chrono>

#include "kit/base/Log.h"
#include "kit/base/Text.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// How long a service that did not resolve waits before it is tried again.
constexpr std::chrono::milliseconds resolveRetry = 5s;

spdlog::logger& logger() {
    return log("dnssd");
}

struct AvahiFree {
    void operator()(char* text) const { avahi_free(text); }
};

/// The TXT record as keys and values, each valid UTF-8. A key given twice keeps its first value, and
/// a key without "=" has an empty one.
std::optional<std::map<std::string, std::string>> txtEntries(AvahiStringList* txt) {
    // No record gives nothing, while a record without usable keys gives an empty map, so a caller
    // can tell the two apart.
    if (!txt) return std::nullopt;
    std::map<std::string, std::string> entries;
    for (auto* entry = txt; entry; entry = avahi_string_list_get_next(entry)) {
        char* rawKey = nullptr;
        char* rawValue = nullptr;
        std::size_t size = 0;
        if (avahi_string_list_get_pair(entry, &rawKey, &rawValue, &size) < 0) continue;
        std::unique_ptr<char, AvahiFree> key(rawKey);
        std::unique_ptr<char, AvahiFree> value(rawValue);
        if (!key || !*key.get()) continue;
        // The value is built with its size because TXT data may hold zero bytes. For "a=1", "a=2",
        // "b" the map is a → "1", b → "", since `emplace` ignores the second "a".
        entries.emplace(validUtf8(key.get()), value ? validUtf8(std::string_view(value.get(), size)) : "");
    }
    return entries;
}

/// The service's name, type and domain as one DNS name, and the interface it was seen on.
std::string serviceID(AvahiIfIndex interface, const char* name, const char* type, const char* domain) {
    char joined[AVAHI_DOMAIN_NAME_MAX] = {};
    if (avahi_service_name_join(joined, sizeof joined, name, type, domain) < 0) return {};
    char interfaceName[IF_NAMESIZE] = {};
    std::string where = ::if_indextoname(static_cast<unsigned>(interface), interfaceName)
                            ? std::string(interfaceName)
                            : std::to_string(interface);
    return validUtf8(joined) + "%" + where;
}

}  // namespace

AvahiBrowser::AvahiBrowser()
    : loop_("browsing", {.running = [this](AvahiClient* client) { browse(client); },
                         .settling = {},
                         .lost = [this] { forgetAll(); }}) {}

// The poll thread must end before the members go, or a callback could still reach a map that is
// being destroyed.
AvahiBrowser::~AvahiBrowser() {
    loop_.stop();
}

// Only the first call counts; a later one returns with its arguments unused. The fields are set
// before the loop starts because its first client may call `browse` at once, which reads `type_`.
// The lock is released first, as `loop_.start` takes it itself.
void AvahiBrowser::start(const std::string& type, Queue& queue, Results onResults) {
    {
        auto held = loop_.lock();
        if (started_) return;
        started_ = true;
        type_ = type;
        queue_ = &queue;
        onResults_ = std::move(onResults);
    }
    loop_.start();
}

// Runs each time the daemon reaches its running state, also after it has settled a host name with
// the same client. What is already open is therefore kept and not opened twice.
void AvahiBrowser::browse(AvahiClient* client) {
    if (!domains_) {
        domains_.reset(avahi_domain_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, nullptr,
                                                AVAHI_DOMAIN_BROWSER_BROWSE, AvahiLookupFlags{}, onDomain,
                                                this));
        // Without it the default domain is still browsed.
        if (!domains_)
            logger().warn("cannot list the browsing domains: {}", avahi_strerror(avahi_client_errno(client)));
    }
    browseDomain(client, avahi_client_get_domain_name(client));
}

// The default domain can arrive both from `browse` and from the domain browser; the second call
// finds it in the map and does nothing. A browser that could not be made is not stored, so a later
// call for that domain tries again.
void AvahiBrowser::browseDomain(AvahiClient* client, const std::string& domain) {
    if (domain.empty() || browsers_.contains(domain)) return;
    std::unique_ptr<::AvahiServiceBrowser, BrowserFree> browser(
        avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type_.c_str(), domain.c_str(),
                                  AvahiLookupFlags{}, onService, this));
    if (!browser) {
        logger().error("cannot browse for {} in {}: {}", type_, domain,
                       avahi_strerror(avahi_client_errno(client)));
        return;
    }
    browsers_.emplace(domain, std::move(browser));
}

// `service` must be the entry stored in `services_` under `key`, since `onResolved` looks it up
// there and compares the resolver. An empty resolver marks the entry for `onRetry`.
void AvahiBrowser::resolve(AvahiClient* client, const Key& key, Service& service) {
    const auto& [interface, name, type, domain] = key;
    service.resolver.reset(avahi_service_resolver_new(client, interface, AVAHI_PROTO_INET, name.c_str(),
                                                      type.c_str(), domain.c_str(), AVAHI_PROTO_INET,
                                                      AvahiLookupFlags{}, onResolved, this));
    if (service.resolver) return;
    logger().warn("cannot resolve {}: {}", name, avahi_strerror(avahi_client_errno(client)));
    armRetry();
}

// One timer serves all failed services, and each new failure moves it back: failures at 0 s and 3
// s are both tried again at 8 s.
void AvahiBrowser::armRetry() {
    auto delay = static_cast<unsigned>(resolveRetry.count());
    if (retry_) {
        AvahiClientLoop::rearm(retry_.get(), loop_.api(), delay);
    } else {
        retry_ = loop_.timer(delay, onRetry, this);
    }
}

// Called while the old client still exists, so each object is freed before the client that would
// free it too.
void AvahiBrowser::forgetAll() {
    services_.clear();
    browsers_.clear();
    domains_.reset();
    retry_.reset();
    report();
}

void AvahiBrowser::report() {
    std::vector<Found> now;
    for (const auto& [key, service] : services_)
        if (service.found) now.push_back(*service.found);
    // The map's key order makes equal sets compare equal. `reported_` starts empty, so an empty
    // set is posted only after one with services in it.
    if (now == reported_ || !queue_) return;
    reported_ = now;
    // The task carries its own copies of the callback and the set, so it reads none of the
    // browser's members from the queue.
    queue_->async([onResults = onResults_, now = std::move(now)] { onResults(now); });
}

void AvahiBrowser::onDomain(AvahiDomainBrowser* browser, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                            const char* domain, AvahiLookupResultFlags, void* self) {
    auto& me = *static_cast<AvahiBrowser*>(self);
    auto* client = avahi_domain_browser_get_client(browser);
    switch (event) {
        case AVAHI_BROWSER_NEW:
            me.browseDomain(client, domain);
            break;
        case AVAHI_BROWSER_REMOVE:
            // The default domain is browsed whether or not it is announced, so its removal from
            // the list does not end that.
            if (std::string(domain) == avahi_client_get_domain_name(client)) break;
            me.browsers_.erase(domain);
            // With the domain's browser freed, no removal events would come for its services, so
            // they are dropped here.
            std::erase_if(me.services_,
                          [&](const auto& entry) { return std::get<3>(entry.first) == domain; });
            me.report();
            break;
        case AVAHI_BROWSER_FAILURE:
            logger().warn("lost the browsing domains: {}", avahi_strerror(avahi_client_errno(client)));
            break;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
        case AVAHI_BROWSER_ALL_FOR_NOW:
            break;
    }
}

void AvahiBrowser::onService(::AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol,
                             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                             AvahiLookupResultFlags, void* self) {
    auto& me = *static_cast<AvahiBrowser*>(self);
    auto* client = avahi_service_browser_get_client(browser);
    switch (event) {
        case AVAHI_BROWSER_NEW: {
            Key key{interface, name, type, domain};
            auto [entry, added] = me.services_.try_emplace(key);
            // A repeated announcement finds its entry and leaves the open resolver alone.
            if (added) me.resolve(client, key, entry->second);
            break;
        }
        case AVAHI_BROWSER_REMOVE:
            if (me.services_.erase(Key{interface, name, type, domain}) > 0) me.report();
            break;
        case AVAHI_BROWSER_FAILURE:
            logger().warn("browsing for {} failed: {}", me.type_, avahi_strerror(avahi_client_errno(client)));
            break;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
        case AVAHI_BROWSER_ALL_FOR_NOW:
            break;
    }
}

void AvahiBrowser::onResolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                              AvahiResolverEvent event, const char* name, const char* type,
                              const char* domain, const char*, const AvahiAddress* address,
                              std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* self) {
    auto& me = *static_cast<AvahiBrowser*>(self);
    auto entry = me.services_.find(Key{interface, name, type, domain});
    // An answer counts only if it comes from the resolver the entry holds now; a removed or remade
    // entry ignores the rest.
    if (entry == me.services_.end() || entry->second.resolver.get() != resolver) return;
    auto& service = entry->second;
    if (event == AVAHI_RESOLVER_FAILURE) {
        logger().warn("cannot resolve {}: {}", validUtf8(name),
                      avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver))));
        // The library allows freeing a resolver in its own callback.
        service.resolver.reset();
        // An address found earlier is dropped too, so the service leaves the reported set until it
        // resolves again.
        service.found.reset();
        me.armRetry();
        me.report();
        return;
    }
    if (!address || address->proto != AVAHI_PROTO_INET) return;
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    service.found =
        Found{serviceID(interface, name, type, domain), validUtf8(name), text, port, txtEntries(txt)};
    me.report();
}

void AvahiBrowser::onRetry(AvahiTimeout*, void* self) {
    auto& me = *static_cast<AvahiBrowser*>(self);
    // A timer cannot be freed in its own callback; it is kept, spent, for the next failure.
    auto* client = me.loop_.running();
    if (!client) return;
    // `resolve` changes entries but neither adds nor removes them, so the loop's iterators hold.
    // If it fails again, it sets this same timer anew.
    for (auto& [key, service] : me.services_)
        if (!service.resolver) me.resolve(client, key, service);
}

}  // namespace mirl::platform
