#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace trimora {

/// True when the bytes start like a Windows Metafile (placeable or plain).
bool looksLikeWmf(const QByteArray &data);

/// Renders a Windows Metafile at its natural size: the frame of its placeable header at 96 dpi, or its own
/// bounds. Returns a null image and sets `error` when it cannot be rendered.
QImage renderWmf(const QByteArray &data, QString *error);

} // namespace trimora
