#pragma once

#include <QString>

namespace trimora {

/// The program's per-user preferences: one text value per key under one application and one section.
/// Reading never creates anything; every write is made durable at once.
class SettingsStore
{
public:
    static inline const QString ApplicationName = QStringLiteral("Quillmere");
    static inline const QString SectionName = QStringLiteral("Trimora Picture Margin Trimmer");

    // The complete set of keys; no other key is read or written. The trim options come last.
    static inline const QString KeyColor = QStringLiteral("Color");
    static inline const QString KeyText1 = QStringLiteral("Text1");
    static inline const QString KeyLastFolderDot = QStringLiteral("LastFolderDot");
    static inline const QString KeyExtension = QStringLiteral("Extension");
    static inline const QString KeyLastFolder = QStringLiteral("LastFolder");
    static inline const QString KeySnapshot = QStringLiteral("Snapshot");
    static inline const QString KeyTolerance = QStringLiteral("Tolerance");
    static inline const QString KeyAutoColor = QStringLiteral("AutoColor");
    static inline const QString KeyDust = QStringLiteral("Dust");
    static inline const QString KeyMargin = QStringLiteral("Margin");
    static inline const QString KeyEdges = QStringLiteral("Edges");
    static inline const QString KeyShading = QStringLiteral("Shading");
    static inline const QString KeyScannerEdges = QStringLiteral("ScannerEdges");
    static inline const QString KeyLosslessJpeg = QStringLiteral("LosslessJpeg");
    static inline const QString KeyWindowSize = QStringLiteral("WindowSize");
    static inline const QString KeyPaneSplit = QStringLiteral("PaneSplit");

    /// The stored text of the key, or the default when the key is missing.
    QString Read(const QString &key, const QString &defaultValue = QString()) const;

    /// Stores the text and syncs it to disk. Raises TrimoraError when the platform refuses the write.
    void Write(const QString &key, const QString &text) const;
};

} // namespace trimora
