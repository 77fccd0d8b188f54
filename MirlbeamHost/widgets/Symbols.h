#pragma once
// Symbols of the program's windows: line drawings from the installed symbol set, compiled into the
// program and drawn in one colour, so that they follow the text around them and the desktop's look.
// Only the symbols listed in this folder's CMakeLists.txt exist.
//
// Threads: the main thread, as every widget.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <string_view>

namespace mirl {

/// The symbol `name` ("chevron-left") at `side` points, sharp at `devicePixelRatio`, in `colour`; a
/// null pixmap for a name that is not compiled in.
QPixmap symbolPixmap(std::string_view name, int side, QColor colour, qreal devicePixelRatio);

/// The symbol as an icon for buttons: `colour` when active, and a faded one when disabled.
QIcon symbolIcon(std::string_view name, QColor colour);

}  // namespace mirl
