/*
 * Turns the trim options into setting texts and back. Each parse function accepts one option's
 * text and gives nothing when the text is not that option's or lies outside TrimLimits.
 * loadTrimOptions reads every key through these functions and keeps the TrimOptions default for a
 * key whose text fails. saveTrimOptions writes texts that the same functions read back.
 */
#include "TrimSettings.h"

#include "SettingsStore.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace trimora {

namespace {

// Edge flags with their names, in the order edgesText writes them; parseEdges looks names up here.
const struct
{
    TrimOptions::Edge edge;
    const char *name;
} EdgeNames[] = {{TrimOptions::Top, "top"},
                 {TrimOptions::Right, "right"},
                 {TrimOptions::Bottom, "bottom"},
                 {TrimOptions::Left, "left"}};

} // namespace

std::optional<double> parseTolerance(const QString &text)
{
    QString number = text.trimmed();
    if (number.endsWith(u'%'))
        number.chop(1);
    bool ok = false;
    const double percent = number.toDouble(&ok);
    if (!ok || !(percent >= 0 && percent <= TrimLimits::ToleranceMax))
        return std::nullopt;
    return percent;
}

std::optional<std::pair<TrimOptions::Dust, int>> parseDust(const QString &text)
{
    // Case is ignored, so "OFF" and "Isolated" match; the int is 0 for both word modes.
    const QString mode = text.trimmed().toLower();
    if (mode == u"off")
        return std::pair{TrimOptions::Dust::Off, 0};
    if (mode == u"isolated")
        return std::pair{TrimOptions::Dust::Isolated, 0};
    bool ok = false;
    const int size = mode.toInt(&ok);
    if (ok && size >= TrimLimits::DustSizeMin && size <= TrimLimits::DustSizeMax)
        return std::pair{TrimOptions::Dust::UpTo, size};
    return std::nullopt;
}

QString dustText(const TrimOptions &options)
{
    return options.dust == TrimOptions::Dust::Off        ? QStringLiteral("off")
           : options.dust == TrimOptions::Dust::Isolated ? QStringLiteral("isolated")
                                                         : QString::number(options.dustSize);
}

std::optional<int> parseMargin(const QString &text)
{
    bool ok = false;
    const int pixels = text.trimmed().toInt(&ok);
    if (!ok || pixels < 0 || pixels > TrimLimits::MarginMax)
        return std::nullopt;
    return pixels;
}

std::optional<int> parseEdges(const QString &text)
{
    int chosen = 0;
    for (const QString &name : text.toLower().split(u',', Qt::SkipEmptyParts)) {
        const QString side = name.trimmed();
        // "Top, LEFT" gives Top | Left. An unknown word such as "middle" rejects the whole text,
        // and an empty text gives 0.
        const auto named = std::find_if(std::begin(EdgeNames), std::end(EdgeNames),
                                        [&side](const auto &edge) { return side == QLatin1String(edge.name); });
        if (side == u"all")
            chosen |= TrimOptions::AllEdges;
        else if (named != std::end(EdgeNames))
            chosen |= named->edge;
        else
            return std::nullopt;
    }
    return chosen;
}

QString edgesText(int edges)
{
    QStringList names;
    // Bits that have no entry here are dropped, and 0 gives an empty text.
    for (const auto &[edge, name] : EdgeNames)
        if (edges & edge)
            names << QLatin1String(name);
    return names.join(u',');
}

TrimOptions loadTrimOptions(const SettingsStore &settings)
{
    TrimOptions options;
    const QString storedTolerance = settings.Read(SettingsStore::KeyTolerance, QStringLiteral("0"));
    if (const auto tolerance = parseTolerance(storedTolerance))
        options.tolerancePercent = *tolerance;
    // "auto" fails parseTolerance, so tolerancePercent keeps its default while automatic is set;
    // any stored number clears automatic.
    options.automatic = storedTolerance == QLatin1String("auto");
    // Only the exact text "True" turns a flag on; a missing key or any other text leaves it off.
    options.autoBlank = settings.Read(SettingsStore::KeyAutoColor) == QLatin1String("True");
    options.shading = settings.Read(SettingsStore::KeyShading) == QLatin1String("True");
    options.scannerEdges = settings.Read(SettingsStore::KeyScannerEdges) == QLatin1String("True");
    options.losslessJpeg = settings.Read(SettingsStore::KeyLosslessJpeg) == QLatin1String("True");

    if (const auto dust = parseDust(settings.Read(SettingsStore::KeyDust, QStringLiteral("off")))) {
        options.dust = dust->first;
        // The size is taken only for UpTo, so a word mode keeps the default dustSize.
        if (dust->first == TrimOptions::Dust::UpTo)
            options.dustSize = dust->second;
    }
    if (const auto margin = parseMargin(settings.Read(SettingsStore::KeyMargin, QStringLiteral("0"))))
        options.margin = *margin;
    const QString edges = settings.Read(SettingsStore::KeyEdges);
    // A missing key reads as a null text and keeps the default edges; a stored text that fails to
    // parse keeps them too.
    if (!edges.isNull())
        options.edges = parseEdges(edges).value_or(options.edges);
    return options;
}

void saveTrimOptions(const SettingsStore &settings, const TrimOptions &options)
{
    // Keys are written one at a time; when a write raises TrimoraError, the keys after it keep
    // their old texts.
    settings.Write(SettingsStore::KeyTolerance,
                   options.automatic ? QStringLiteral("auto") : QString::number(options.tolerancePercent));
    const auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    settings.Write(SettingsStore::KeyAutoColor, flag(options.autoBlank));
    settings.Write(SettingsStore::KeyShading, flag(options.shading));
    settings.Write(SettingsStore::KeyScannerEdges, flag(options.scannerEdges));
    settings.Write(SettingsStore::KeyLosslessJpeg, flag(options.losslessJpeg));
    settings.Write(SettingsStore::KeyDust, dustText(options));
    settings.Write(SettingsStore::KeyMargin, QString::number(options.margin));
    settings.Write(SettingsStore::KeyEdges, edgesText(options.edges));
}

} // namespace trimora
