/*
 * Tests the settings store and the trim option parsers. The store must give the default for a
 * missing key without creating a file, return every written text exactly, even text that the INI
 * format could read back as a list, a boolean or a serialised variant, keep keys at the top level
 * of a user-scope INI file, have each write on disk at once, and throw TrimoraError when it cannot
 * write. The parsers for tolerance, dust, margin and edges are checked on their accepted forms and
 * limits, and loadTrimOptions is checked to replace out-of-limit stored values.
 */
#include "TestSupport.h"
#include "settings/SettingsStore.h"
#include "settings/TrimSettings.h"
#include "util/TrimoraError.h"

#include <QFileInfo>
#include <QSettings>
#include <QtTest>

using namespace trimora;

class SettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void readMissingGivesDefaultAndCreatesNothing();
    void valuesRoundTripAsText_data();
    void valuesRoundTripAsText();
    void emptyValueIsNotMissing();
    void storedUnderApplicationAndSection();
    void writeIsDurableAtOnce();
    void refusedWriteRaises();
    void trimOptionTexts_data();
    void trimOptionTexts();
    void storedTrimOptionsOutOfLimitsGiveDefaults();
};

void SettingsTest::readMissingGivesDefaultAndCreatesNothing()
{
    test::TemporarySettings temporary;
    const SettingsStore store;
    QCOMPARE(store.Read(SettingsStore::KeyExtension, QStringLiteral("*")), QStringLiteral("*"));
    // With no default given, a missing key reads as an empty string.
    QCOMPARE(store.Read(SettingsStore::KeyColor), QString());
    // Reading alone never creates the settings file.
    QVERIFY(!QFileInfo::exists(temporary.filePath()));
}

// Each row targets a case of QSettings' text handling: commas would read back as a list, "true"
// could become a boolean, "@Variant(" marks a serialised value, and codes 1 to 255 cover control
// characters and Latin-1.
void SettingsTest::valuesRoundTripAsText_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("number") << QStringLiteral("16777215");
    QTest::newRow("negative number") << QStringLiteral("-2147483633");
    QTest::newRow("folder with separator") << QStringLiteral("/home/ana/Pictures/");
    QTest::newRow("commas are not a list") << QStringLiteral("/home/ana/a, b, c/");
    QTest::newRow("quotes and equals") << QStringLiteral("say \"x=1\"; [y]");
    QTest::newRow("boolean-looking text") << QStringLiteral("true");
    QTest::newRow("variant-looking text") << QStringLiteral("@Variant(abc)");
    QString codes;
    for (int c = 1; c <= 255; ++c)
        codes.append(QChar(char16_t(c)));
    QTest::newRow("every code from 1 to 255") << codes;
    QTest::newRow("non-Latin text") << QStringLiteral("/home/ана/写真");
}

void SettingsTest::valuesRoundTripAsText()
{
    QFETCH(QString, value);
    test::TemporarySettings temporary;
    SettingsStore().Write(SettingsStore::KeySnapshot, value);
    // Separate SettingsStore objects write and read, and every row gets fresh temporary settings.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeySnapshot, QStringLiteral("default")), value);
}

void SettingsTest::emptyValueIsNotMissing()
{
    test::TemporarySettings temporary;
    SettingsStore().Write(SettingsStore::KeyText1, QString());
    // An empty value is stored as a key, so Read returns it and not the "/desktop/" default.
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyText1, QStringLiteral("/desktop/")), QString());
}

void SettingsTest::storedUnderApplicationAndSection()
{
    test::TemporarySettings temporary;
    SettingsStore().Write(SettingsStore::KeyLastFolder, QStringLiteral("/pictures"));
    QSettings raw(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmere"),
                  QStringLiteral("Trimora Picture Margin Trimmer"));
    QCOMPARE(raw.value(QStringLiteral("LastFolder")).toString(), QStringLiteral("/pictures"));
    // allKeys holding only "LastFolder" shows the key sits outside any group, and that no other
    // key was written.
    QCOMPARE(raw.allKeys(), QStringList{QStringLiteral("LastFolder")});
}

void SettingsTest::writeIsDurableAtOnce()
{
    test::TemporarySettings temporary;
    SettingsStore().Write(SettingsStore::KeyColor, QStringLiteral("255"));
    // Another reader of the file (another copy of the program) sees it without any further step.
    QSettings fromDisk(temporary.filePath(), QSettings::IniFormat);
    QCOMPARE(fromDisk.value(QStringLiteral("Color")).toString(), QStringLiteral("255"));
}

void SettingsTest::refusedWriteRaises()
{
    test::TemporarySettings temporary;
    temporary.refuseWrites();
    // When the file cannot be written, Write throws TrimoraError rather than leaving the failure
    // unreported.
    QVERIFY_THROWS_EXCEPTION(TrimoraError, SettingsStore().Write(SettingsStore::KeyColor, QStringLiteral("0")));
}

void SettingsTest::trimOptionTexts_data()
{
    // One parser per option, shared by the command line and the settings store: the text, and what it gives
    // (empty: refused).
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed");
    QTest::newRow("tolerance") << "tolerance"
                               << " 8 "
                               << "8";
    // Tolerance takes surrounding spaces and a trailing percent sign, and accepts 0 to 100
    // inclusive; 100.5, negative values and "nan" are refused.
    QTest::newRow("tolerance with percent") << "tolerance"
                                            << "5%"
                                            << "5";
    QTest::newRow("tolerance at its limit") << "tolerance"
                                            << "100"
                                            << "100";
    QTest::newRow("tolerance over") << "tolerance"
                                    << "100.5"
                                    << "";
    QTest::newRow("tolerance negative") << "tolerance"
                                        << "-1"
                                        << "";
    QTest::newRow("tolerance no number") << "tolerance"
                                         << "nan"
                                         << "";
    // Dust takes "off" in any case, "isolated", or a size from 1 to 10000.
    QTest::newRow("dust off") << "dust"
                              << "OFF"
                              << "off";
    QTest::newRow("dust isolated") << "dust"
                                   << "isolated"
                                   << "isolated";
    QTest::newRow("dust smallest size") << "dust"
                                        << "1"
                                        << "1";
    QTest::newRow("dust largest size") << "dust"
                                       << "10000"
                                       << "10000";
    QTest::newRow("dust zero") << "dust"
                               << "0"
                               << "";
    QTest::newRow("dust too large") << "dust"
                                    << "10001"
                                    << "";
    QTest::newRow("dust unknown") << "dust"
                                  << "sometimes"
                                  << "";
    QTest::newRow("margin zero") << "margin"
                                 << "0"
                                 << "0";
    QTest::newRow("margin largest") << "margin"
                                    << "100000"
                                    << "100000";
    QTest::newRow("margin too large") << "margin"
                                      << "100001"
                                      << "";
    QTest::newRow("margin negative") << "margin"
                                     << "-1"
                                     << "";
    // Edges are written back in the fixed order top, right, bottom, left whatever order they were
    // given in; empty text is accepted as no edges at all.
    QTest::newRow("edges all") << "edges"
                               << "all"
                               << "top,right,bottom,left";
    QTest::newRow("edges some, any case and spaces") << "edges"
                                                     << "Bottom, top"
                                                     << "top,bottom";
    QTest::newRow("edges none") << "edges"
                                << ""
                                << "";
    // A single unknown edge name refuses the whole text.
    QTest::newRow("edges unknown") << "edges"
                                   << "top,middle"
                                   << "refused";
}

void SettingsTest::trimOptionTexts()
{
    QFETCH(QString, option);
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    // got stays empty when a parser refuses; for edges an empty result is valid, so refusal is
    // marked "refused" instead.
    QString got;
    if (option == u"tolerance") {
        if (const auto percent = parseTolerance(text))
            got = QString::number(*percent);
    } else if (option == u"dust") {
        // parseDust yields a mode and a size, turned back into text through dustText on a
        // TrimOptions.
        if (const auto dust = parseDust(text)) {
            TrimOptions options;
            options.dust = dust->first;
            options.dustSize = dust->second;
            got = dustText(options);
        }
    } else if (option == u"margin") {
        if (const auto margin = parseMargin(text))
            got = QString::number(*margin);
    } else {
        const auto edges = parseEdges(text);
        got = edges ? edgesText(*edges) : QStringLiteral("refused");
    }
    QCOMPARE(got, parsed);
}

void SettingsTest::storedTrimOptionsOutOfLimitsGiveDefaults()
{
    test::TemporarySettings settings;
    const SettingsStore store;
    // Tolerance, dust and margin are each stored just past their limits, while the edges value is
    // valid.
    store.Write(SettingsStore::KeyTolerance, QStringLiteral("101"));
    store.Write(SettingsStore::KeyDust, QStringLiteral("10001"));
    store.Write(SettingsStore::KeyMargin, QStringLiteral("-3"));
    store.Write(SettingsStore::KeyEdges, QStringLiteral("top,left"));
    const TrimOptions options = loadTrimOptions(store);
    const TrimOptions defaults;
    QCOMPARE(options.tolerancePercent, defaults.tolerancePercent);
    QCOMPARE(options.dust, TrimOptions::Dust::Off);
    QCOMPARE(options.margin, 0);
    // The valid edges are kept while the three out-of-limit values fall back: tolerance to its
    // default, dust to off, margin to 0.
    QCOMPARE(options.edges, TrimOptions::Top | TrimOptions::Left);
    saveTrimOptions(store, options);
    QCOMPARE(store.Read(SettingsStore::KeyEdges), QStringLiteral("top,left"));
    // Saving writes canonical text, so the stored "10001" becomes "off".
    QCOMPARE(store.Read(SettingsStore::KeyDust), QStringLiteral("off"));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
