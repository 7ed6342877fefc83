/*
 * Lets libtiff read and write TIFFs held in memory or in a QFile, through its client callbacks. A
 * TiffMemory either lends bytes that are read and mapped, or collects written bytes in a buffer
 * that grows as libtiff writes past its end. Reads, writes and seeks all move the same position
 * field. The file callbacks go through QFile and never map. Both openers attach options that keep
 * only libtiff's first error and drop its warnings.
 */
#include "TiffMemory.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace trimora {

namespace {

const QByteArray &bytesOf(const TiffMemory &memory)
{
    // While source is set, every read, seek from the end and size query uses it; written is used
    // only when source is null.
    return memory.source ? *memory.source : memory.written;
}

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *memory = static_cast<TiffMemory *>(handle);
    const QByteArray &bytes = bytesOf(*memory);
    // The count is clamped to [0, size], so a position at or past the end reads nothing: 100
    // bytes, position 90 and size 20 give 10.
    const qint64 n = std::clamp<qint64>(bytes.size() - memory->position, 0, size);
    if (n > 0)
        std::memcpy(buffer, bytes.constData() + memory->position, size_t(n));
    memory->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void *data, tmsize_t size)
{
    auto *memory = static_cast<TiffMemory *>(handle);
    // Writing onto lent bytes is refused by reporting zero bytes written.
    if (memory->source)
        return 0;
    const qint64 end = memory->position + size;
    // Growing to the write's end lets a write after a seek past the end land at its offset.
    if (end > memory->written.size())
        memory->written.resize(qsizetype(end));
    std::memcpy(memory->written.data() + memory->position, data, size_t(size));
    memory->position = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *memory = static_cast<TiffMemory *>(handle);
    const qint64 base = whence == SEEK_CUR   ? memory->position
                        : whence == SEEK_END ? qint64(bytesOf(*memory).size())
                                             : 0;
    const qint64 target = base + qint64(offset);
    // A negative target gives -1 and leaves the position as it was; a target past the end is kept.
    if (target < 0)
        return toff_t(-1);
    memory->position = target;
    return toff_t(target);
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(bytesOf(*static_cast<TiffMemory *>(handle)).size());
}

// Read bytes are mapped: libtiff's mapped path takes tiles whose stored size is larger than their pixels, which
// some writers leave. A growing buffer is not.
int mapProc(thandle_t handle, void **base, toff_t *size)
{
    auto *memory = static_cast<TiffMemory *>(handle);
    // A growing buffer reports no mapping, so libtiff falls back to readProc.
    if (!memory->source)
        return 0;
    *base = const_cast<char *>(memory->source->constData());
    *size = toff_t(memory->source->size());
    return 1;
}

void unmapProc(thandle_t, void *, toff_t) {}

int keepFirstError(TIFF *, void *userData, const char *, const char *format, va_list args)
{
    auto *first = static_cast<QString *>(userData);
    // Only the first error is kept; later ones are dropped because the string is no longer empty.
    if (first && first->isEmpty()) {
        char text[512];
        // Longer messages are cut to 511 characters.
        std::vsnprintf(text, sizeof text, format, args);
        *first = QString::fromLocal8Bit(text);
    }
    return 1;
}

int ignoreWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

tmsize_t fileRead(thandle_t handle, void *data, tmsize_t size)
{
    return tmsize_t(static_cast<QFile *>(handle)->read(static_cast<char *>(data), qint64(size)));
}

tmsize_t fileWrite(thandle_t handle, void *data, tmsize_t size)
{
    return tmsize_t(static_cast<QFile *>(handle)->write(static_cast<const char *>(data), qint64(size)));
}

toff_t fileSeek(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<QFile *>(handle);
    const qint64 base = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
    const qint64 to = base + qint64(offset);
    // A writable file is grown before seeking past its end; a failed resize or a negative target
    // gives -1.
    if (to < 0 || (to > file->size() && file->isWritable() && !file->resize(to)))
        return toff_t(-1);
    return file->seek(to) ? toff_t(to) : toff_t(-1);
}

toff_t fileSize(thandle_t handle)
{
    return toff_t(static_cast<QFile *>(handle)->size());
}

int noMap(thandle_t, void **, toff_t *)
{
    return 0;
}

TIFFOpenOptions *quietOptions(QString *firstError)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    // libtiff keeps firstError for the handle's life, so the string must outlive the handle.
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, firstError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    return options;
}

} // namespace

TiffHandle openTiffFile(QFile *file, const char *mode, QString *firstError)
{
    TIFFOpenOptions *options = quietOptions(firstError);
    TIFF *tiff = TIFFClientOpenExt(file->fileName().toLocal8Bit().constData(), mode, file, fileRead, fileWrite,
                                   fileSeek, closeProc, fileSize, noMap, unmapProc, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tiff);
}

TiffHandle openTiffMemory(TiffMemory &memory, const char *mode, QString *firstError)
{
    TIFFOpenOptions *options = quietOptions(firstError);
    // The name is only the label in libtiff's messages.
    TIFF *tiff = TIFFClientOpenExt(memory.source ? "memory" : "result", mode, &memory, readProc, writeProc, seekProc,
                                   closeProc, sizeProc, mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tiff);
}

} // namespace trimora
