#pragma once
// A QR image of a text, one pixel per module, black on white, for views that enlarge it without
// smoothing.

#include <QImage>
#include <optional>
#include <string_view>

namespace mirl {

/// The QR code of the text's UTF-8 bytes at error correction level M; nothing when it cannot be made.
std::optional<QImage> qrImage(std::string_view text);

}  // namespace mirl
