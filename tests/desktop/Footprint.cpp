/*
 * Measures what one process holds at a moment, from /proc and the X server, and judges whether a
 * run of such samples has grown. footprintOf takes a sample, and seriesOf regroups the samples by
 * quantity, each with its own allowance. describe and growing then compare the mean of the first
 * quarter with that of the last, so one high sample weighs less than a lasting rise. A process
 * that has gone makes the sampling throw instead of counting as zero.
 */
#include "tests/desktop/Footprint.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace mirl::desktop {

namespace fs = std::filesystem;

namespace {

/// The first number after `key` in /proc/PID/status.
double statusField(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // For "VmRSS:   20480 kB" std::stod skips the blanks and stops before the unit, giving 20480.
    // An ended process has no such line, even while it waits to be reaped, so the loop falls
    // through to the throw.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key)) return std::stod(line.substr(key.size()));
    throw std::runtime_error("no " + key + " for process " + std::to_string(pid));
}

int countEntries(const fs::path& folder) {
    std::error_code error;
    auto entries = fs::directory_iterator(folder, error);
    if (error) throw std::runtime_error("cannot read " + folder.string());
    return int(std::distance(entries, fs::directory_iterator{}));
}

/// The toolkit's shared pool of threads grows with the work it is given at once, up to one thread a
/// processor, and ends a thread that idled for 30 s; each of its threads holds one descriptor, the
/// wake-up of its event loop. A busy machine makes it grow for a while, which is not a leak.
int pooledThreads(const fs::path& proc) {
    int count = 0;
    std::error_code error;
    // If the folder cannot be read, the iterator is already at its end and the count stays 0. A
    // thread that ends before its name is read is not counted.
    for (const auto& task : fs::directory_iterator(proc / "task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)") ++count;
    }
    return count;
}

int sharedSegmentsOf(pid_t pid) {
    // key shmid perms size cpid lpid ...
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, perms = 0, size = 0, creator = 0, last = 0;
        // Either process id is enough: a segment that pid created still counts after another
        // process, such as the X server, was the last to attach it.
        if (fields >> key >> id >> perms >> size >> creator >> last && (creator == pid || last == pid))
            ++count;
    }
    return count;
}

// xcb allocates replies with malloc, so they must go back through free, not delete.
struct Free {
    void operator()(void* p) const { std::free(p); }  // NOLINT(cppcoreguidelines-no-malloc)
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

int xResourcesOf(pid_t pid, const std::string& display) {
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the object is disconnected either way.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(display.c_str(), nullptr),
                                                                   &xcb_disconnect);
    if (xcb_connection_has_error(c.get())) throw std::runtime_error("cannot reach the X server " + display);
    // Client 0 stands for all clients of the server.
    xcb_res_client_id_spec_t everyone{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(c.get(), xcb_res_query_client_ids(c.get(), 1, &everyone), nullptr));
    if (!ids) throw std::runtime_error("the X server does not tell its clients' processes");
    int total = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        // The length is checked first, as a client without a known process carries no value to
        // read. A process with several connections matches several times, and their resources add
        // up.
        if (xcb_res_client_id_value_value_length(it.data) < 1 ||
            pid_t(*xcb_res_client_id_value_value(it.data)) != pid)
            continue;
        Reply<xcb_res_query_client_resources_reply_t> resources(xcb_res_query_client_resources_reply(
            c.get(), xcb_res_query_client_resources(c.get(), it.data->spec.client), nullptr));
        // A client may disconnect between the two queries; it then has no reply and adds nothing.
        if (!resources) continue;
        auto types = xcb_res_query_client_resources_types_iterator(resources.get());
        for (; types.rem > 0; xcb_res_type_next(&types)) total += int(types.data->count);
    }
    return total;
}

// Takes the half-open range from..to, which must not be empty, as its length is the divisor.
double mean(const std::vector<double>& values, std::size_t from, std::size_t to) {
    return std::accumulate(values.begin() + std::ptrdiff_t(from), values.begin() + std::ptrdiff_t(to), 0.0) /
           double(to - from);
}

/// The first and last quarter's means.
std::pair<double, double> quarters(const std::vector<double>& values) {
    // Ten samples give quarters of two, and three samples still give one each. An empty list would
    // be read out of bounds, so callers skip it first.
    auto quarter = std::max<std::size_t>(values.size() / 4, 1);
    return {mean(values, 0, quarter), mean(values, values.size() - quarter, values.size())};
}

}  // namespace

Footprint footprintOf(pid_t pid, const std::string& display) {
    auto proc = fs::path("/proc") / std::to_string(pid);
    int pooled = pooledThreads(proc);
    // VmRSS comes in kB, hence the division. Each pooled thread is taken off twice, once as a
    // descriptor and once as a thread.
    return {statusField(pid, "VmRSS:") / 1024, countEntries(proc / "fd") - pooled,
            countEntries(proc / "task") - pooled, sharedSegmentsOf(pid), xResourcesOf(pid, display)};
}

std::vector<Series> seriesOf(const std::vector<Footprint>& samples, double memorySlackMB) {
    // The order here must match the indices in the loop below.
    std::vector<Series> series{{"resident MB", {}, memorySlackMB, 0.1},
                               {"descriptors", {}, 2, 0},
                               {"threads", {}, 2, 0},
                               {"shared-memory segments", {}, 0.5, 0},
                               {"X resources", {}, 8, 0}};
    for (const auto& s : samples) {
        series[0].values.push_back(s.residentMB);
        series[1].values.push_back(s.descriptors);
        series[2].values.push_back(s.threads);
        series[3].values.push_back(s.sharedSegments);
        series[4].values.push_back(s.xResources);
    }
    return series;
}

std::string describe(const std::vector<Series>& series) {
    std::ostringstream out;
    for (const auto& s : series) {
        if (s.values.empty()) continue;
        auto [first, last] = quarters(s.values);
        out << s.name << ": " << first << " -> " << last << "\n";
    }
    return out.str();
}

std::vector<std::string> growing(const std::vector<Series>& series) {
    std::vector<std::string> names;
    for (const auto& s : series) {
        if (s.values.empty()) continue;
        auto [first, last] = quarters(s.values);
        // With a first mean of 100, a slack of 8 and a fraction of 0.1, the limit is 118: a last
        // mean of 118 passes and 119 is named.
        if (last > first + s.slack + s.fraction * first) names.push_back(s.name);
    }
    return names;
}

}  // namespace mirl::desktop
