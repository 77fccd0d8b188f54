#include "MirlbeamHost/server/PairedPhones.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kit/wire/Json.h"

namespace mirl {
namespace {

/// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC, the epoch of the stored dates.
constexpr double referenceEpochSeconds = 978'307'200;

std::string describe(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);  // The GNU form: the text may not be in `buffer`.
}

/// Closes a descriptor when it goes.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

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

/// Writes all of `bytes` to `fd`, retrying short and interrupted writes.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

}  // namespace

ReferenceTime ReferenceTime::now() {
    auto unix = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return {unix - referenceEpochSeconds};
}

std::filesystem::path applicationSupportFolder() {
    const char* data =
        std::getenv("XDG_DATA_HOME");  // NOLINT(concurrency-mt-unsafe): nothing sets variables.
    if (data && *data == '/') return std::filesystem::path(data) / "Mirlbeam";
    const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
    return std::filesystem::path(home ? home : "/") / ".local" / "share" / "Mirlbeam";
}

std::string newUuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) std::abort();
    b[6] = std::uint8_t((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = std::uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 15]);
    }
    return out;
}

PairedPhones::PairedPhones(std::filesystem::path file, Contents contents)
    : file_(std::move(file)), contents_(std::move(contents)) {}

std::expected<PairedPhones, std::string> PairedPhones::open(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected("can't make the folder " + folder.string() + ": " + describe(errno));
    }
    auto file = folder / fileName;
    if (!std::filesystem::exists(file, error)) {
        PairedPhones made(file, {newUuid(), {}});
        if (auto saved = made.save(made.contents_); !saved) return std::unexpected(saved.error());
        return made;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected("can't read " + file.string() + ": " + describe(errno));
    std::stringstream text;
    text << in.rdbuf();
    auto value = json::Value::parse(text.str(), nullptr, false);
    if (value.is_discarded()) return std::unexpected(file.string() + " is damaged: it is not valid JSON");
    try {
        return PairedPhones(file, fromJson(value));
    } catch (const json::ReadError& e) {
        return std::unexpected(file.string() + " is damaged: " + e.what());
    }
}

std::expected<void, std::string> PairedPhones::save(const Contents& contents) const {
    auto temporary = file_;
    temporary += ".new";
    ::unlink(temporary.c_str());
    std::string bytes = json::dump(toJson(contents));
    // Made with 0600 from the start and flushed before the rename, so that the file is never
    // readable by others and a crash leaves the old file or the new one, never half of one.
    Descriptor out{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0) return std::unexpected("can't write " + temporary.string() + ": " + describe(errno));
    if (!writeAll(out.fd, bytes) || ::fsync(out.fd) != 0) {
        int failure = errno;
        ::unlink(temporary.c_str());
        return std::unexpected("can't write " + temporary.string() + ": " + describe(failure));
    }
    if (::rename(temporary.c_str(), file_.c_str()) != 0) {
        int failure = errno;
        ::unlink(temporary.c_str());
        return std::unexpected("can't replace " + file_.string() + ": " + describe(failure));
    }
    // The rename itself survives a crash only once the folder is flushed too.
    Descriptor folder{::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0) ::fsync(folder.fd);
    return {};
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
    Contents next = contents_;
    std::erase_if(next.phones, [&](const PairedPhone& p) { return p.deviceID.str() == deviceID; });
    if (auto saved = save(next); !saved) return saved;
    contents_ = std::move(next);
    return {};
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
