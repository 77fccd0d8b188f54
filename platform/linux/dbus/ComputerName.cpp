#include "platform/ComputerName.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "platform/linux/dbus/ComputerName.h"
#include "platform/linux/dbus/SdBus.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// The service starts on demand, which takes a moment; a name is not worth a longer wait.
constexpr std::chrono::milliseconds answerTimeout = 1s;
constexpr const char* machineInfoFile = "/etc/machine-info";
constexpr std::string_view prettyKey = "PRETTY_HOSTNAME";
/// What a backslash escapes inside double quotes; before anything else it stays.
constexpr std::string_view escapedInDoubleQuotes = "\"\\`$";

struct Free {
    void operator()(char* text) const { std::free(text); }
};

std::optional<std::string> fromService() {
    auto bus = openSystemBus(answerTimeout);
    if (!bus) {
        log("hostname").debug("no host-name service: {}", bus.error());
        return std::nullopt;
    }
    BusError error;
    char* value = nullptr;
    int r = sd_bus_get_property_string(bus->get(), "org.freedesktop.hostname1", "/org/freedesktop/hostname1",
                                       "org.freedesktop.hostname1", "PrettyHostname", error.get(), &value);
    std::unique_ptr<char, Free> owned(value);
    if (r < 0) {
        log("hostname").debug("no pretty host name from the service: {}", error.text(r));
        return std::nullopt;
    }
    return std::string(owned.get());
}

std::optional<std::string> fromMachineInfo() {
    std::ifstream file(machineInfoFile);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return prettyHostnameIn(text.str());
}

std::optional<std::string> fromKernel() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    return std::string(name);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

/// An assignment's value as the shell reads it: quotes removed, escapes resolved, and unquoted
/// blanks at either end dropped.
std::string shellValue(std::string_view raw) {
    std::string value;
    std::size_t kept = 0;  // The length without the unquoted blanks at the end.
    enum class Quote { none, single, double_ } quote = Quote::none;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        switch (quote) {
            case Quote::none:
                if (c == '\'') {
                    quote = Quote::single;
                } else if (c == '"') {
                    quote = Quote::double_;
                } else if (c == '\\' && i + 1 < raw.size()) {
                    value += raw[++i];
                    kept = value.size();
                } else if (isBlank(c)) {
                    if (!value.empty()) value += c;
                } else {
                    value += c;
                    kept = value.size();
                }
                break;
            case Quote::single:
                if (c == '\'') {
                    quote = Quote::none;
                } else {
                    value += c;
                    kept = value.size();
                }
                break;
            case Quote::double_:
                if (c == '"') {
                    quote = Quote::none;
                } else {
                    if (c == '\\' && i + 1 < raw.size() &&
                        escapedInDoubleQuotes.find(raw[i + 1]) != std::string::npos)
                        c = raw[++i];
                    value += c;
                    kept = value.size();
                }
                break;
        }
    }
    value.resize(kept);
    return value;
}

}  // namespace

std::optional<std::string> prettyHostnameIn(std::string_view machineInfo) {
    std::optional<std::string> found;
    while (!machineInfo.empty()) {
        auto end = machineInfo.find('\n');
        auto line = machineInfo.substr(0, end);
        machineInfo.remove_prefix(end == std::string_view::npos ? machineInfo.size() : end + 1);

        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || line.front() == ';' || equals == std::string_view::npos)
            continue;
        auto key = line.substr(0, equals);
        while (!key.empty() && isBlank(key.back())) key.remove_suffix(1);
        if (key == prettyKey) found = shellValue(line.substr(equals + 1));
    }
    if (found && found->empty()) return std::nullopt;
    return found;
}

std::optional<std::string> computerName() {
    for (auto source : {fromService, fromMachineInfo, fromKernel}) {
        if (auto name = source(); name && !name->empty()) return validUtf8(*name);
    }
    return std::nullopt;
}

}  // namespace mirl::platform
