// Reads each picture named on the command line as Trimora reads it, and writes what it decoded as an 8-bit
// RGBA PNG into the output folder (same base name), or prints why it refused it. Used by compare-decoders.
// Usage: decode_dump OUTDIR PICTURE...
#include "imageio/PictureReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: decode_dump OUTDIR PICTURE...\n");
        return 2;
    }
    const QDir out(args.at(1));
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString path = args.at(i);
        const trimora::SourcePicture picture = trimora::readPicture(path);
        if (!picture.ok()) {
            std::printf("REFUSED\t%s\t%s\n", qPrintable(path), qPrintable(picture.message));
        } else {
            const QString dump = out.filePath(QFileInfo(path).fileName() + QStringLiteral(".png"));
            picture.image.convertToFormat(QImage::Format_RGBA8888).save(dump, "png");
            std::printf("READ\t%s\t%s\n", qPrintable(path), qPrintable(dump));
        }
        std::fflush(stdout);
    }
    return 0;
}
