#pragma once
// The desktop's choice between a light and a dark look, which the program's windows follow.
//
// Threads: `preference` from any thread, an atomic read. The callback runs on a thread of the
// scheme's own, after the preference changed; it is replaced or cleared under a lock, so a cleared
// callback is never called again. Without a desktop that says, the preference is `none`.

#include <functional>

namespace mirl::platform {

class ColorScheme {
  public:
    enum class Preference { none, dark, light };

    virtual ~ColorScheme() = default;
    virtual Preference preference() = 0;
    virtual void setOnChange(std::function<void()> onChange) = 0;
};

}  // namespace mirl::platform
