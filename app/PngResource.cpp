/*
 * Reads images with the format fixed and collects them into one icon.
 */
#include "app/PngResource.h"

#include <QImageReader>
#include <QPixmap>

namespace PngResource {

QImage read(const QString& path) {
    QImageReader reader(path, "png");
    // Naming the format alone would leave detection on as a fallback.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon iconOf(const QList<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images) {
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace PngResource
