#include "MirlbeamHost/viewer/PairedMacs.h"

#include <algorithm>
#include <cctype>

#include "kit/wire/Json.h"

namespace mirl {
namespace {

json::Value toJson(const PairedMac& mac) {
    json::Value addresses = json::Value::array();
    for (const auto& a : mac.addresses) addresses.push_back(a);
    json::Value out = {
        {"id", mac.id}, {"name", mac.name.str()}, {"secret", mac.secret.toJson()}, {"addresses", addresses}};
    if (mac.away) out["away"] = json::toJson(*mac.away);
    if (mac.lastSeen) out["lastSeen"] = mac.lastSeen->seconds;
    return out;
}

PairedMac fromJson(const json::Value& entry) {
    json::ObjectReader reader(entry, "a paired host");
    auto secret = PairingSecret::fromJson(reader.required<json::Value>("secret"));
    if (!secret) throw json::ReadError(secret.error().what);
    auto list = reader.required<json::Value>("addresses");
    if (!list.is_array()) throw json::ReadError("\"addresses\" is not a list");
    PairedMac mac{reader.required<Text>("id").str(), reader.required<Text>("name"), *secret, {}, {}, {}};
    for (const auto& a : list) {
        if (!a.is_string()) throw json::ReadError("an address is not text");
        mac.addresses.push_back(validUtf8(a.get<std::string>()));
    }
    if (auto away = reader.optional<json::Value>("away")) {
        auto status = json::fromJson<AwayStatus>(*away);
        if (!status) throw json::ReadError(status.error().what);
        mac.away = *status;
    }
    if (auto seen = entry.find("lastSeen"); seen != entry.end() && !seen->is_null()) {
        if (!seen->is_number()) throw json::ReadError("\"lastSeen\" is not a number");
        mac.lastSeen = ReferenceTime{seen->get<double>()};
    }
    return mac;
}

bool isUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> PairedMac::knownAddresses() const {
    std::vector<std::string> out;
    if (away)
        for (const auto& a : away->addresses) out.push_back(a.str());
    for (const auto& a : addresses)
        if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    return out;
}

PairedMacs PairedMacs::load(std::filesystem::path folder) {
    PairedMacs macs;
    macs.folder_ = std::move(folder);
    std::error_code error;
    if (!std::filesystem::exists(macs.file(), error)) return macs;
    auto text = readWholeFile(macs.file());
    auto value = json::Value::parse(text.value_or(""), nullptr, false);
    try {
        if (!text || value.is_discarded() || !value.is_array()) throw json::ReadError("not a list");
        for (const auto& entry : value) macs.all_.push_back(fromJson(entry));
    } catch (const json::ReadError&) {
        macs.all_.clear();
        macs.keepAside_ = true;
    }
    return macs;
}

bool PairedMacs::save() {
    json::Value list = json::Value::array();
    for (const auto& mac : all_) list.push_back(toJson(mac));
    if (!makePrivateFolder(folder_)) return false;
    if (keepAside_) {
        std::error_code error;
        auto aside = folder_ / damagedName;
        for (int n = 1; std::filesystem::exists(aside, error); ++n)
            aside = folder_ / ("paired-macs.damaged-" + std::to_string(n) + ".json");
        std::filesystem::rename(file(), aside, error);
        if (error && std::filesystem::exists(file())) return false;
        keepAside_ = false;
    }
    return writeFileAtomically(file(), json::dump(list)).has_value();
}

bool PairedMacs::update(PairedMac mac) {
    std::erase_if(all_, [&](const PairedMac& m) { return m.id == mac.id; });
    all_.push_back(std::move(mac));
    return save();
}

void PairedMacs::remove(std::string_view id) {
    std::erase_if(all_, [&](const PairedMac& m) { return m.id == id; });
    (void)save();
}

const PairedMac* PairedMacs::mac(const std::optional<std::string>& id) const {
    if (!id) return nullptr;
    auto it = std::find_if(all_.begin(), all_.end(), [&](const PairedMac& m) { return m.id == *id; });
    return it == all_.end() ? nullptr : &*it;
}

const PairedMac* PairedMacs::macAt(std::string_view address) const {
    auto it = std::find_if(all_.begin(), all_.end(), [&](const PairedMac& m) {
        return std::find(m.addresses.begin(), m.addresses.end(), address) != m.addresses.end();
    });
    return it == all_.end() ? nullptr : &*it;
}

std::string viewerDeviceID(platform::Defaults& defaults) {
    constexpr const char* key = "viewer.deviceID";
    if (auto stored = defaults.string(key); stored && isUuid(*stored)) return *stored;
    auto made = newUuid();
    defaults.setString(key, made);
    return made;
}

}  // namespace mirl
