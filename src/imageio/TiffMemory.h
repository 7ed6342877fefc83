#pragma once

#include "imageio/LibraryHandle.h"

#include <QByteArray>
#include <QString>

#include <tiffio.h>

class QFile;

namespace trimora {

using TiffHandle = LibraryHandle<TIFF, TIFFClose>;

/// A TIFF in memory as libtiff reads or writes it: bytes already there (read as a mapped file, as libtiff reads
/// files it opens itself), or a buffer that grows as libtiff writes and seeks back to link each page to the last.
struct TiffMemory
{
    /// The bytes read; null when writing.
    const QByteArray *source = nullptr;
    /// The bytes written.
    QByteArray written;
    qint64 position = 0;
};

/// Opens `memory` with libtiff in `mode` ("r" or "w"). libtiff's first error about this file goes to
/// `firstError` (when given), its warnings nowhere: each picture's own report says what went wrong.
TiffHandle openTiffMemory(TiffMemory &memory, const char *mode, QString *firstError = nullptr);

/// Opens `file` with libtiff in `mode` ("r", "w" or "w8" for BigTIFF), read and written through the file and
/// never mapped, so only what libtiff reads is held in memory. Errors and warnings as openTiffMemory().
TiffHandle openTiffFile(QFile *file, const char *mode, QString *firstError = nullptr);

} // namespace trimora
