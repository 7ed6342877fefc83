#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

class QIODevice;

namespace trimora {

/// Writes an animated GIF cut to `rect` of its canvas: every frame in its own colours, with its delay,
/// disposal and transparency, the loop count and every other extension, as the source has them. Frames are
/// cut, never decoded to colour and coded again, so nothing of the kept part changes. False with the reason
/// when the source is damaged (`damagedSource` then set) or the result cannot be written.
bool cropGifAnimation(const QByteArray &gif, const QRect &rect, QIODevice *device, QString *error, bool *damagedSource);

} // namespace trimora
