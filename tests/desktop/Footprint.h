#pragma once
// What a running program holds, read from outside it: its resident memory, descriptors, threads,
// SysV shared-memory segments and resources in an X server; the threads of the toolkit's bounded pool
// and their descriptors are left out. A series of these after a warm-up is
// flat when the last quarter's mean stays within a margin of the first quarter's.
//
// Threads: any; each reading opens its own connection to the X server.

#include <sys/types.h>

#include <string>
#include <vector>

namespace mirl::desktop {

struct Footprint {
    double residentMB = 0;
    int descriptors = 0;
    int threads = 0;
    int sharedSegments = 0;  ///< SysV segments it made or attached last.
    int xResources = 0;      ///< Of every kind, in the X server of `display`, over all its clients.
};

/// Throws when the process is gone or the X server cannot be asked.
Footprint footprintOf(pid_t pid, const std::string& display);

/// One measure over the rounds, as a series and its allowance.
struct Series {
    std::string name;
    std::vector<double> values;
    double slack = 0;     ///< What the last quarter's mean may exceed the first quarter's by…
    double fraction = 0;  ///< …plus this part of the first quarter's mean.
};

/// The series as "name: first-quarter mean → last-quarter mean", one a line.
std::string describe(const std::vector<Series>& series);
/// Those series whose last quarter's mean grew past their allowance.
std::vector<std::string> growing(const std::vector<Series>& series);

/// The series of a program's footprints.
std::vector<Series> seriesOf(const std::vector<Footprint>& samples, double memorySlackMB);

}  // namespace mirl::desktop
