#pragma once

#include <QIODevice>

#include <gif_lib.h>

namespace trimora {

/// giflib's output function for a GIF written to the QIODevice given to EGifOpen as its user data.
inline int writeGifToDevice(GifFileType *gif, const GifByteType *bytes, int length)
{
    auto *device = static_cast<QIODevice *>(gif->UserData);
    return int(device->write(reinterpret_cast<const char *>(bytes), length));
}

} // namespace trimora
