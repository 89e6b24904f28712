/*
 * Builds the program's icon from pixel tables compiled in, adding one pixmap for each entry of the
 * table.
 */
#include "window/app_icon.h"

#include <QImage>
#include <QPixmap>

#include <cstdint>

namespace morvane {

namespace {

struct AppIconPixels
{
    int size;
    const std::uint32_t *argb;
};

#include "window/app_icon_pixels.inc"

} // namespace

QIcon AppIcon()
{
    QIcon icon;
    for (const AppIconPixels &pixels : kAppIconPixels) {
        // The image only borrows the array, its rows packed without padding; the pixmap is made
        // from it.
        const QImage image(reinterpret_cast<const uchar *>(pixels.argb), pixels.size, pixels.size,
                           pixels.size * static_cast<int>(sizeof *pixels.argb),
                           QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace morvane
