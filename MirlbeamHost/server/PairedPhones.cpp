#include "MirlbeamHost/server/PairedPhones.h"

#include <algorithm>
#include <cerrno>

#include "kit/wire/Json.h"

namespace mirl {
namespace {

json::Value toJson(const PairedPhones::Contents& contents) {
    json::Value phones = json::Value::array();
    for (const auto& p : contents.phones)
        phones.push_back({{"name", p.name.str()},
                          {"deviceID", p.deviceID.str()},
                          {"secret", p.secret.toJson()},
                          {"pairedAt", p.pairedAt.seconds},
                          {"lastConnected", p.lastConnected.seconds}});
    return {{"hostID", contents.hostID}, {"phones", phones}};
}

double readDate(const json::Value& v, const char* key) {
    auto it = v.find(key);
    if (it == v.end()) throw json::ReadError(std::string("a paired device lacks \"") + key + "\"");
    if (!it->is_number()) throw json::ReadError(std::string("\"") + key + "\" is not a number");
    return it->get<double>();
}

PairedPhones::Contents fromJson(const json::Value& value) {
    json::ObjectReader root(value, "the file");
    PairedPhones::Contents contents;
    contents.hostID = root.required<Text>("hostID");
    auto phones = root.required<json::Value>("phones");
    if (!phones.is_array()) throw json::ReadError("\"phones\" is not a list");
    for (const auto& entry : phones) {
        json::ObjectReader phone(entry, "a paired device");
        auto secret = PairingSecret::fromJson(phone.required<json::Value>("secret"));
        if (!secret) throw json::ReadError(secret.error().what);
        contents.phones.push_back({phone.required<Text>("name"),
                                   phone.required<Text>("deviceID"),
                                   *secret,
                                   {readDate(entry, "pairedAt")},
                                   {readDate(entry, "lastConnected")}});
    }
    return contents;
}

}  // namespace

PairedPhones::PairedPhones(std::filesystem::path file, Contents contents)
    : file_(std::move(file)), contents_(std::move(contents)) {}

std::expected<PairedPhones, std::string> PairedPhones::open(const std::filesystem::path& folder) {
    std::error_code error;
    if (auto made = makePrivateFolder(folder); !made) return std::unexpected(made.error());
    auto file = folder / fileName;
    if (!std::filesystem::exists(file, error)) {
        PairedPhones made(file, {newUuid(), {}});
        if (auto saved = made.save(made.contents_); !saved) return std::unexpected(saved.error());
        return made;
    }
    auto text = readWholeFile(file);
    if (!text) return std::unexpected("can't read " + file.string() + ": " + describeError(errno));
    auto value = json::Value::parse(*text, nullptr, false);
    if (value.is_discarded()) return std::unexpected(file.string() + " is damaged: it is not valid JSON");
    try {
        return PairedPhones(file, fromJson(value));
    } catch (const json::ReadError& e) {
        return std::unexpected(file.string() + " is damaged: " + e.what());
    }
}

std::expected<void, std::string> PairedPhones::save(const Contents& contents) const {
    return writeFileAtomically(file_, json::dump(toJson(contents)));
}

std::expected<void, std::string> PairedPhones::add(PairedPhone phone) {
    Contents next = contents_;
    std::erase_if(next.phones,
                  [&](const PairedPhone& p) { return p.deviceID.str() == phone.deviceID.str(); });
    next.phones.push_back(std::move(phone));
    if (auto saved = save(next); !saved) return saved;
    contents_ = std::move(next);
    return {};
}

std::expected<void, std::string> PairedPhones::remove(const std::string& deviceID) {
    // In memory first: a device the person forgets loses its key now, even when the file can't say so.
    std::erase_if(contents_.phones, [&](const PairedPhone& p) { return p.deviceID.str() == deviceID; });
    return save(contents_);
}

bool PairedPhones::contains(const std::string& deviceID) const {
    return std::ranges::any_of(contents_.phones,
                               [&](const PairedPhone& p) { return p.deviceID.str() == deviceID; });
}

void PairedPhones::markConnected(const std::string& deviceID, const Text& name) {
    auto it = std::find_if(contents_.phones.begin(), contents_.phones.end(),
                           [&](const PairedPhone& p) { return p.deviceID.str() == deviceID; });
    if (it == contents_.phones.end()) return;
    it->lastConnected = ReferenceTime::now();
    it->name = name;
    // A device is admitted whether or not its visit could be noted on disk.
    if (auto saved = save(contents_); !saved) return;
}

}  // namespace mirl
