#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

class QIODevice;

namespace trimora {

/// Writes an animated WebP cut to `rect` of its canvas with libwebp: every frame as the animation shows it,
/// with its time and the loop count; lossless, or lossy at `quality`. False with the reason when the source is
/// damaged (`damagedSource` then set) or the result cannot be written.
bool cropWebpAnimation(const QByteArray &webp, const QRect &rect, bool lossless, int quality, QIODevice *device,
                       QString *error, bool *damagedSource);

} // namespace trimora
