#pragma once

#include "imageio/LibraryHandle.h"

#include <QByteArray>
#include <QString>

#include <tiffio.h>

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

} // namespace trimora
