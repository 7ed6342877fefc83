#include "TestSupport.h"
#include "settings/SettingsStore.h"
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
};

void SettingsTest::readMissingGivesDefaultAndCreatesNothing()
{
    test::TemporarySettings temporary;
    const SettingsStore store;
    QCOMPARE(store.Read(SettingsStore::KeyExtension, QStringLiteral("*")), QStringLiteral("*"));
    QCOMPARE(store.Read(SettingsStore::KeyColor), QString());
    QVERIFY(!QFileInfo::exists(temporary.filePath()));
}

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
    QCOMPARE(SettingsStore().Read(SettingsStore::KeySnapshot, QStringLiteral("default")), value);
}

void SettingsTest::emptyValueIsNotMissing()
{
    test::TemporarySettings temporary;
    SettingsStore().Write(SettingsStore::KeyText1, QString());
    QCOMPARE(SettingsStore().Read(SettingsStore::KeyText1, QStringLiteral("/desktop/")), QString());
}

void SettingsTest::storedUnderApplicationAndSection()
{
    test::TemporarySettings temporary;
    SettingsStore().Write(SettingsStore::KeyLastFolder, QStringLiteral("/pictures"));
    QSettings raw(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmere"),
                  QStringLiteral("Trimora Picture Margin Trimmer"));
    QCOMPARE(raw.value(QStringLiteral("LastFolder")).toString(), QStringLiteral("/pictures"));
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
    QVERIFY_THROWS_EXCEPTION(TrimoraError, SettingsStore().Write(SettingsStore::KeyColor, QStringLiteral("0")));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
