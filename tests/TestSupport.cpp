#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSettings>
#include <QtEndian>

namespace trimora::test {

void FakeDialogs::message(QWidget *, const QString &caption, const QString &text, Icon icon, const QString &details,
                          const QString &informative)
{
    DialogCall call{QStringLiteral("message"), caption, text, icon, details, {}, informative};
    calls << call;
    if (onMessage)
        onMessage(call);
}

bool FakeDialogs::question(QWidget *, const QString &caption, const QString &text)
{
    calls << DialogCall{QStringLiteral("question"), caption, text, Icon::None, {}, {}, {}};
    return questionAnswer;
}

QString FakeDialogs::inputText(QWidget *, const QString &caption, const QString &prompt, const QString &defaultText)
{
    calls << DialogCall{QStringLiteral("input"), caption, prompt, Icon::None, {}, defaultText, {}};
    return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
}

QStringList FakeDialogs::openFileNames(QWidget *, const QString &title, const QString &filter)
{
    calls << DialogCall{QStringLiteral("open"), title, {}, Icon::None, {}, filter, {}};
    return openAnswers.isEmpty() ? QStringList() : openAnswers.takeFirst();
}

std::optional<QColor> FakeDialogs::chooseColor(QWidget *, const QColor &initial)
{
    calls << DialogCall{QStringLiteral("color"), {}, {}, Icon::None, {}, initial.name(), {}};
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

QString FakeDialogs::existingDirectory(QWidget *, const QString &prompt, const QString &startFolder)
{
    calls << DialogCall{QStringLiteral("folder"), {}, prompt, Icon::None, {}, startFolder, {}};
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

void FakeDialogs::openFolder(const QString &folder)
{
    calls << DialogCall{QStringLiteral("openFolder"), {}, folder, Icon::None, {}, {}, {}};
}

QList<DialogCall> FakeDialogs::messages() const
{
    QList<DialogCall> result;
    for (const DialogCall &call : calls)
        if (call.kind == u"message")
            result << call;
    return result;
}

QStringList FakeDialogs::messageTexts() const
{
    QStringList texts;
    for (const DialogCall &call : messages())
        texts << call.text;
    return texts;
}

TemporarySettings::TemporarySettings()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

QString TemporarySettings::filePath() const
{
    return QSettings(QStringLiteral("Quillmere"), QStringLiteral("Trimora Picture Margin Trimmer")).fileName();
}

void TemporarySettings::refuseWrites()
{
    // A folder where the settings file should be: every sync fails, whoever runs the test.
    const QString file = filePath();
    QFile::remove(file);
    QDir().mkpath(file);
}

QImage pictureWithContent(QSize size, QRect content, QRgb background, QRgb fill)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    for (int y = content.top(); y <= content.bottom(); ++y)
        for (int x = content.left(); x <= content.right(); ++x)
            image.setPixel(x, y, fill);
    return image;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QByteArray smallWmf(QRect filled)
{
    QByteArray records;
    const auto rec = [&records](quint16 function, std::initializer_list<int> words) {
        uchar head[6];
        qToLittleEndian<quint32>(quint32(3 + words.size()), head);
        qToLittleEndian<quint16>(function, head + 4);
        records.append(reinterpret_cast<const char *>(head), 6);
        for (int w : words) {
            uchar b[2];
            qToLittleEndian<quint16>(quint16(w & 0xFFFF), b);
            records.append(reinterpret_cast<const char *>(b), 2);
        }
    };
    const int width = 4320, height = 2880;
    rec(0x020B, {0, 0});                 // SETWINDOWORG
    rec(0x020C, {height, width});        // SETWINDOWEXT
    rec(0x02FA, {5, 0, 0, 0, 0});        // CREATEPENINDIRECT: no outline
    rec(0x012D, {0});                    // SELECTOBJECT
    rec(0x02FC, {0, 0xFFFF, 0x00FF, 0}); // CREATEBRUSHINDIRECT: solid white
    rec(0x012D, {1});
    rec(0x041B, {height, width, 0, 0});  // RECTANGLE: the white frame
    rec(0x01F0, {1});                    // DELETEOBJECT
    rec(0x02FC, {0, 0x0000, 0x00C0, 0}); // solid blue (0x00C00000)
    rec(0x012D, {1});
    rec(0x041B, {filled.bottom(), filled.right(), filled.top(), filled.left()});
    rec(0x01F0, {1});
    rec(0x0000, {});

    QByteArray header(18, '\0');
    auto *h = reinterpret_cast<uchar *>(header.data());
    qToLittleEndian<quint16>(1, h);
    qToLittleEndian<quint16>(9, h + 2);
    qToLittleEndian<quint16>(0x0300, h + 4);
    qToLittleEndian<quint32>(quint32((18 + records.size()) / 2), h + 6);
    qToLittleEndian<quint16>(2, h + 10);
    qToLittleEndian<quint32>(8, h + 12);

    QByteArray placeable(22, '\0');
    auto *p = reinterpret_cast<uchar *>(placeable.data());
    qToLittleEndian<quint32>(0x9AC6CDD7u, p);
    qToLittleEndian<quint16>(quint16(width), p + 10);
    qToLittleEndian<quint16>(quint16(height), p + 12);
    qToLittleEndian<quint16>(1440, p + 14);
    quint16 checksum = 0;
    for (int i = 0; i < 20; i += 2)
        checksum ^= qFromLittleEndian<quint16>(p + i);
    qToLittleEndian<quint16>(checksum, p + 20);
    return placeable + header + records;
}

} // namespace trimora::test
