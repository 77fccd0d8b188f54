#pragma once
// Small pieces that the viewer's connected pages share: outside text made fit for one line or a menu,
// the app icon of a bundle id as the session holds it, and user actions run once the event that
// asked for them is over.
//
// Threads: the main thread only.

#include <QObject>
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "MirlbeamHost/viewer/SessionModel.h"
#include "kit/base/Text.h"

namespace mirl {

/// The text on one line: line breaks and tabs become spaces.
QString oneLine(const Text& text);

/// The icon the session holds for `bundleID`, `side` points square and sharp at `devicePixelRatio`;
/// a null pixmap when there is none or it will not decode.
QPixmap appIcon(const SessionModel& model, const std::optional<Text>& bundleID, int side,
                qreal devicePixelRatio);

/// Runs `task` once the current event has been handled, unless `owner` is gone by then. A session
/// operation may change the phase, and the root then replaces the very page whose button, list or
/// menu is still busy delivering the click; deferred, the click is over before that happens.
void afterThisEvent(QObject* owner, std::function<void()> task);

}  // namespace mirl
