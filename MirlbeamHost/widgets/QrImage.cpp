/*
 * Encodes the text with libqrencode and copies the modules into a greyscale image, with no quiet
 * zone around them.
 */
#include "MirlbeamHost/widgets/QrImage.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace mirl {

std::optional<QImage> qrImage(std::string_view text) {
    std::string bytes(text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()), 0,
                          QR_ECLEVEL_M),
        QRcode_free);
    if (!code) return std::nullopt;
    int side = code->width;
    QImage image(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y) {
        auto* row = image.scanLine(y);
        // Bit 0 of a module's byte is set when it is dark; the other bits describe its role and
        // are masked off.
        for (int x = 0; x < side; ++x) row[x] = (code->data[y * side + x] & 1) ? 0 : 255;
    }
    return image;
}

}  // namespace mirl
