#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace trimora {

/// True when the bytes start like a Windows Metafile (placeable or plain).
bool looksLikeWmf(const QByteArray &data);

/// What one metafile may cost. The canvas is checked before it is made.
struct WmfLimits
{
    qint64 maxPixels = 64LL * 1024 * 1024;
    int memoryMb = 1536;
    int seconds = 20;
};

/// The helper program that renders metafiles, installed beside the program.
QString wmfHelperPath();

/// Renders a Windows Metafile at its natural size (the frame of its placeable header at 96 dpi, or its own
/// bounds) in the helper program, under `limits`: a crash, a stall or a runaway canvas there fails this file
/// only. `stop` is polled while it runs; when it returns true the helper is ended. Returns a null image and
/// sets `error` when the file cannot be rendered.
QImage renderWmf(const QByteArray &data, QString *error, const std::function<bool()> &stop = {},
                 const WmfLimits &limits = {});

} // namespace trimora
