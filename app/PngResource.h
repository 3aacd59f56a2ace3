// Images of the program's and of Qt's resources, read as PNG only. An image read with its
// format detected makes Qt ask every image plugin whether it reads the file, and so load
// them all, the SVG and JPEG libraries with them.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

namespace PngResource {

// Null when the file is missing or not a PNG image.
QImage read(const QString& path);
// An icon of these images, each at its own size.
QIcon iconOf(const QList<QImage>& images);

}  // namespace PngResource
