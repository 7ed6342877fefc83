// trimora-cli: trims the blank border off pictures without a window, with the same engine as the program.
#include "crop/BlankColour.h"
#include "crop/CropJob.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

using namespace trimora;

void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

const char *const Usage =
    "Usage: trimora-cli [--color COLOUR] --output DIR PICTURE...\n"
    "Trims the blank border off each PICTURE and writes the result into DIR under the picture's\n"
    "own base name and in its format. An existing file is never replaced.\n"
    "\n"
    "  --output DIR     folder for the results (required; must exist)\n"
    "  --color COLOUR   blank colour: #RRGGBB, RRGGBB or a colour name (default white)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 when every picture was written, 1 when any failed, 2 for a usage error.\n";

int usageError(const QString &why)
{
    printLine(stderr, QStringLiteral("trimora-cli: ") + why);
    std::fputs("Try 'trimora-cli --help' for more information.\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);

    QString outputFolder;
    QColor blank(Qt::white);
    QStringList pictures;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
            pictures << arg;
            continue;
        }
        const auto valueOf = [&](const QString &name) -> std::optional<QString> {
            if (arg.startsWith(name + u'='))
                return arg.mid(name.size() + 1);
            if (arg == name && i + 1 < args.size())
                return args.at(++i);
            return std::nullopt;
        };
        if (arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"--help" || arg == u"-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == u"--version") {
            std::printf("trimora-cli %s\n", TRIMORA_VERSION);
            return 0;
        } else if (arg == u"--output" || arg.startsWith(u"--output=")) {
            const auto value = valueOf(QStringLiteral("--output"));
            if (!value)
                return usageError(QStringLiteral("--output needs a folder"));
            outputFolder = *value;
        } else if (arg == u"--color" || arg.startsWith(u"--color=")) {
            const auto value = valueOf(QStringLiteral("--color"));
            const auto colour = value ? parseColorArgument(*value) : std::nullopt;
            if (!colour)
                return usageError(QStringLiteral("--color needs #RRGGBB, RRGGBB or a colour name"));
            blank = *colour;
        } else {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (outputFolder.isEmpty())
        return usageError(QStringLiteral("--output DIR is required"));
    if (!QFileInfo(outputFolder).isDir())
        return usageError(QStringLiteral("the output folder %1 does not exist").arg(outputFolder));
    if (pictures.isEmpty())
        return usageError(QStringLiteral("no picture given"));

    int failed = 0;
    for (const QString &picture : std::as_const(pictures)) {
        const CropOutcome outcome = cropPictureFile(picture, blank.rgb(), outputFolder);
        if (outcome.status == CropOutcome::Status::Written) {
            printLine(stdout, QStringLiteral("%1 -> %2 %3x%4")
                                  .arg(picture, outcome.resultPath)
                                  .arg(outcome.resultSize.width())
                                  .arg(outcome.resultSize.height()));
        } else {
            ++failed;
            printLine(stderr, QStringLiteral("%1: %2").arg(picture, outcome.message));
        }
    }
    return failed == 0 ? 0 : 1;
}
