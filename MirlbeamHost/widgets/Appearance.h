#pragma once
// Follows the desktop's light or dark look: the application's style and palette are set from the
// program's own colours, and set again whenever the desktop changes its mind. Widgets that draw
// with the palette follow by themselves; those that draw the theme's colours ask `appearance()`.
//
// Threads: the main thread; the scheme's reports hop there.

#include <QPalette>

#include "kit/base/MirlTheme.h"
#include "kit/base/Queue.h"
#include "platform/ColorScheme.h"

namespace mirl {

/// The palette of the program's windows in `appearance` (light for `unknown`).
QPalette paletteFor(MirlTheme::Appearance appearance);

class AppearanceFollower {
  public:
    /// Applies the scheme's look to the application at once.
    AppearanceFollower(platform::ColorScheme& scheme, Queue& main);
    ~AppearanceFollower();
    AppearanceFollower(const AppearanceFollower&) = delete;
    AppearanceFollower& operator=(const AppearanceFollower&) = delete;

    MirlTheme::Appearance appearance() const { return appearance_; }

  private:
    void apply();

    platform::ColorScheme& scheme_;
    Queue& main_;
    MirlTheme::Appearance appearance_ = MirlTheme::Appearance::unknown;
    Lifetime lifetime_;
};

}  // namespace mirl
