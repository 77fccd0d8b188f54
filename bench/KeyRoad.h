#pragma once
// One key's road from the viewer's keyboard to the viewer's screen, hop by hop, read from the "lag:"
// lines that both programs write when MIRLBEAM_LAG_STAMPS is set. Both run on this machine, so their
// monotonic clocks are the bench's own: a key's stamps line up with when the bench pressed it and
// when it saw the changed number. A picture keeps its capture time as its id from the host's grab to
// the viewer's hand-off, so the picture that showed the change is followed back from the screen; the
// key's own hops are matched forward, each the first of its kind after the last.
//
// Threads: the bench's.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Measure.h"

namespace mirl::bench {

/// The hops in the order a key takes them; each ends at its stamp, the last at the bench's sight.
inline constexpr std::string_view keyHops[] = {
    "key",         // the viewer's key event
    "key sent",    // handed to the viewer's connection
    "key read",    // read by the host
    "key posted",  // posted to the window's app
    "damage",      // the app's drawing seen by the capture
    "grabbed",     // the window's pixels read
    "converted",   // cropped, converted to YUV, and ready for the encoder
    "encoded",     // out of the encoder
    "sent",        // handed to the host's connection
    "read",        // read by the viewer
    "decoded",     // out of the decoder
    "to rgb",      // converted for the screen
    "shown",       // taken by the viewer's main thread
    "painted",     // drawn into the view's window
    "on screen",   // seen on the viewer's screen by the bench
};
inline constexpr std::size_t hopCount = std::size(keyHops);

/// For each hop, how long it took, in seconds, for each key whose whole road was found.
struct KeyRoad {
    std::vector<std::vector<double>> hops = std::vector<std::vector<double>>(hopCount);
    std::size_t keys = 0;    ///< Keys pressed.
    std::size_t traced = 0;  ///< Keys whose every hop was found.
};

/// The roads of keys pressed at `pressed` and seen changed on the screen at `seen` (one entry per
/// key, in order), from what the two programs wrote.
KeyRoad traceKeys(const std::vector<Clock::time_point>& pressed, const std::vector<Clock::time_point>& seen,
                  const std::string& hostOutput, const std::string& viewerOutput);

}  // namespace mirl::bench
