#include "TrimSettings.h"

#include "SettingsStore.h"

#include <QStringList>

namespace trimora {

namespace {

const struct
{
    TrimOptions::Edge edge;
    const char *name;
} EdgeNames[] = {{TrimOptions::Top, "top"},
                 {TrimOptions::Right, "right"},
                 {TrimOptions::Bottom, "bottom"},
                 {TrimOptions::Left, "left"}};

} // namespace

TrimOptions loadTrimOptions(const SettingsStore &settings)
{
    TrimOptions options;
    bool ok = false;
    const QString storedTolerance = settings.Read(SettingsStore::KeyTolerance, QStringLiteral("0"));
    const double tolerance = storedTolerance.toDouble(&ok);
    if (ok && tolerance >= 0 && tolerance <= 100)
        options.tolerancePercent = tolerance;
    options.automatic = storedTolerance == QLatin1String("auto");
    options.autoBlank = settings.Read(SettingsStore::KeyAutoColor) == QLatin1String("True");
    options.shading = settings.Read(SettingsStore::KeyShading) == QLatin1String("True");
    options.scannerEdges = settings.Read(SettingsStore::KeyScannerEdges) == QLatin1String("True");
    options.losslessJpeg = settings.Read(SettingsStore::KeyLosslessJpeg) == QLatin1String("True");

    const QString dust = settings.Read(SettingsStore::KeyDust, QStringLiteral("off"));
    const int dustSize = dust.toInt(&ok);
    if (dust == QLatin1String("isolated")) {
        options.dust = TrimOptions::Dust::Isolated;
    } else if (ok && dustSize >= 1 && dustSize <= 10000) {
        options.dust = TrimOptions::Dust::UpTo;
        options.dustSize = dustSize;
    }

    const int margin = settings.Read(SettingsStore::KeyMargin, QStringLiteral("0")).toInt(&ok);
    if (ok && margin >= 0 && margin <= 100000)
        options.margin = margin;

    const QString edges = settings.Read(SettingsStore::KeyEdges);
    if (!edges.isNull()) {
        int chosen = 0;
        const QStringList names = edges.split(u',', Qt::SkipEmptyParts);
        for (const auto &[edge, name] : EdgeNames)
            if (names.contains(QLatin1String(name)))
                chosen |= edge;
        options.edges = chosen;
    }
    return options;
}

void saveTrimOptions(const SettingsStore &settings, const TrimOptions &options)
{
    settings.Write(SettingsStore::KeyTolerance,
                   options.automatic ? QStringLiteral("auto") : QString::number(options.tolerancePercent));
    const auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    settings.Write(SettingsStore::KeyAutoColor, flag(options.autoBlank));
    settings.Write(SettingsStore::KeyShading, flag(options.shading));
    settings.Write(SettingsStore::KeyScannerEdges, flag(options.scannerEdges));
    settings.Write(SettingsStore::KeyLosslessJpeg, flag(options.losslessJpeg));
    settings.Write(SettingsStore::KeyDust, options.dust == TrimOptions::Dust::Off ? QStringLiteral("off")
                                           : options.dust == TrimOptions::Dust::Isolated
                                               ? QStringLiteral("isolated")
                                               : QString::number(options.dustSize));
    settings.Write(SettingsStore::KeyMargin, QString::number(options.margin));
    QStringList edges;
    for (const auto &[edge, name] : EdgeNames)
        if (options.edges & edge)
            edges << QLatin1String(name);
    settings.Write(SettingsStore::KeyEdges, edges.join(u','));
}

} // namespace trimora
