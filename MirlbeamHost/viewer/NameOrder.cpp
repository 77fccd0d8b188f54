#include "MirlbeamHost/viewer/NameOrder.h"

#include <algorithm>
#include <numeric>

namespace mirl {
namespace {

/// Sorts by `less`, keeping equal elements in their order. (The standard stable sort leans on a
/// deprecated buffer helper that some of our compilers refuse.)
template <class T, class Less>
void stableSort(std::vector<T>& items, Less less) {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (less(items[a], items[b])) return true;
        if (less(items[b], items[a])) return false;
        return a < b;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (auto i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

}  // namespace

void sortByName(std::vector<AppInfo>& apps) {
    stableSort(apps, [](const AppInfo& a, const AppInfo& b) { return localizedLess(a.name, b.name); });
}

void sortByName(std::vector<HostEntry>& hosts) {
    stableSort(hosts, [](const HostEntry& a, const HostEntry& b) { return a.name.str() < b.name.str(); });
}

}  // namespace mirl
