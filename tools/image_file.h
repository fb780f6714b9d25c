// The test tools' pictures: a PNG is written whole beside its name and
// renamed over it, never through a link at either name, so that a full disk
// leaves the old file as it was and the tool can say it failed.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "support/atomic_file.h"

// False, with errno where the write failed, when the file was not written.
inline bool saveImageFile(const QImage &image, const char *path)
{
    if (image.isNull() || !path || !*path)
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    return AtomicWriteFile(path, png.constData(), static_cast<size_t>(png.size()), -1, false);
}
