#include "PictureReader.h"

#include <QCoreApplication>

#include "formats/FormatHandler.h"
#include "formats/FormatSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

namespace trimora {

namespace {

// Qt refuses pictures over 256 MB decoded by default. Allow the largest picture we read in the widest
// format a reader may decode to (16-bit RGBA), and refuse larger ones ourselves with a clear message.
void raiseAllocationLimit()
{
    static const bool raised = [] {
        QImageReader::setAllocationLimit(int(MaxPicturePixels * 8 / (1024 * 1024)) + 64);
        return true;
    }();
    Q_UNUSED(raised);
}

SourcePicture failure(SourcePicture::Status status, const QString &message)
{
    SourcePicture picture;
    picture.status = status;
    picture.message = message;
    return picture;
}

QString tooLargeMessage(const QString &name, QSize size)
{
    return QCoreApplication::translate("trimora",
                                       "%1 is %2 x %3 pixels; the largest picture Trimora reads has 400 megapixels "
                                       "(20000 x 20000).")
        .arg(name)
        .arg(size.width())
        .arg(size.height());
}

// 96 dpi: the resolution of a picture that gives none.
void setDefaultResolution(QImage &image)
{
    constexpr int DotsPerMeterAt96Dpi = 3780;
    image.setDotsPerMeterX(DotsPerMeterAt96Dpi);
    image.setDotsPerMeterY(DotsPerMeterAt96Dpi);
}

} // namespace

// A result carries its source's resolution. A source that gives none would otherwise get whatever the process
// assumes (the screen's in the window, 100 dpi without one), so such pictures get 96 dpi wherever they are read.
// `stated`: whether the file gives one, as its decoder takes it; nothing when the bytes cannot tell.
void settleResolution(QImage &image, std::optional<bool> stated)
{
    const bool given = stated ? *stated : image.dotsPerMeterX() != QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    // A resolution no scanner or screen has (some files overflow it) is no resolution: writers refuse it.
    constexpr int MostDotsPerMeter = 1000000; // 25400 dpi
    const auto sane = [](int dpm) { return dpm > 0 && dpm <= MostDotsPerMeter; };
    if (!given || !sane(image.dotsPerMeterX()) || !sane(image.dotsPerMeterY()))
        setDefaultResolution(image);
}

QString couldNotRead(const QString &name, const QString &why)
{
    return QCoreApplication::translate("trimora", "%1 could not be read: %2.").arg(name, why);
}

namespace {

// What every picture gets after its handler decoded it: turned upright by the orientation the handler found (an
// animation is cut frame by frame as it is stored, so only still pictures are turned), its resolution settled,
// and what a sequence's cut needs kept.
void finish(SourcePicture &picture, const FormatHandler &handler, const PictureProbe &probe)
{
    if (probe.orientation && probe.frames == 1) {
        const int orientation = *probe.orientation;
        picture.image = turnUpright(std::move(picture.image), orientation);
        if (!picture.jpegCmyk.isNull())
            picture.jpegCmyk = turnUpright(std::move(picture.jpegCmyk), orientation);
        picture.turnedUpright = orientation > 1;
        picture.orientation = orientation;
    }
    settleResolution(picture.image, probe.statesResolution);
    const bool sequence = handler.sequence() == FormatHandler::Sequence::Animation
                          || handler.sequence() == FormatHandler::Sequence::Pages;
    picture.frames = sequence ? probe.frames : 1;
    if (picture.frames > 1)
        picture.encoded = probe.bytes;
    picture.handler = &handler;
    picture.format = handler.name();
    picture.status = SourcePicture::Status::Ok;
}

// The picture its handler probed: checked against the size limit and for damage, paid for from the memory
// budget, decoded.
SourcePicture decodeProbed(const FormatHandler &handler, const PictureProbe &probe, const QString &name,
                           const StopFn &stop)
{
    const QSize limit = probe.limitSize();
    if (limit.isValid() && qint64(limit.width()) * limit.height() > MaxPicturePixels)
        return failure(SourcePicture::Status::TooLarge, tooLargeMessage(name, limit));
    if (!probe.damage.isEmpty())
        return failure(SourcePicture::Status::Unreadable, couldNotRead(name, probe.damage));
    SourcePicture picture;
    if (const qint64 cost = handler.decodingCost(probe); cost > 0) {
        picture.memory = MemoryBudget::process().reserve(cost, stop);
        if (!picture.memory)
            return failure(SourcePicture::Status::Unreadable,
                           QCoreApplication::translate("trimora", "%1 was not read: the run was stopped.").arg(name));
    }
    if (const QString why = handler.decode(probe, picture, stop); !why.isEmpty() || picture.image.isNull())
        return failure(SourcePicture::Status::Unreadable,
                       handler.explainsItself()
                           ? QStringLiteral("%1: %2").arg(name, why)
                           : couldNotRead(name, why.isEmpty()
                                                    ? QCoreApplication::translate("trimora", "damaged picture data")
                                                    : why));
    finish(picture, handler, probe);
    return picture;
}

} // namespace

QImage turnUpright(QImage image, int orientation)
{
    QTransform quarterTurn;
    quarterTurn.rotate(90);
    switch (orientation) {
    case 2:
        return std::move(image).mirrored(true, false);
    case 3:
        return std::move(image).mirrored(true, true);
    case 4:
        return std::move(image).mirrored(false, true);
    case 5:
        return std::move(image).mirrored(false, true).transformed(quarterTurn);
    case 6:
        return image.transformed(quarterTurn);
    case 7:
        return std::move(image).mirrored(true, false).transformed(quarterTurn);
    case 8: {
        QTransform threeQuarters;
        threeQuarters.rotate(270);
        return image.transformed(threeQuarters);
    }
    default:
        return image;
    }
}

QImage readTiffPage(const QByteArray &tiff, int page, QString *why)
{
    const TiffDecision decision = decideTiffReader(tiff, page);
    if (decision.reader == TiffDecision::Reader::Refuse) {
        *why = decision.why;
        return {};
    }
    QImage image;
    if (decision.reader == TiffDecision::Reader::Libtiff) {
        image = readTiffWithLibtiff(tiff, why, page);
    } else {
        QBuffer buffer;
        buffer.setData(tiff);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "tiff");
        reader.setAutoTransform(true);
        if (reader.jumpToImage(page))
            image = reader.read();
        if (image.isNull())
            *why = reader.error() == QImageReader::UnknownError
                       ? QCoreApplication::translate("trimora", "damaged picture data")
                       : reader.errorString();
    }
    if (!image.isNull() && !tiffStatesResolution(tiff, page))
        setDefaultResolution(image); // as for any picture that gives none
    return image;
}

SourcePicture readPictureData(const QByteArray &data, const QString &name, const StopFn &stop)
{
    raiseAllocationLimit();
    if (data.isEmpty())
        return failure(SourcePicture::Status::Unreadable,
                       QCoreApplication::translate("trimora", "%1 is empty.").arg(name));
    const FormatHandler *handler = handlerFor(data);
    if (!handler)
        return failure(
            SourcePicture::Status::NotAPicture,
            QCoreApplication::translate("trimora", "%1 is not a picture in a format Trimora reads.").arg(name));
    const PictureProbe probe = handler->probe(data);
    if (probe.wrapped)
        return readPictureData(*probe.wrapped, name, stop);
    return decodeProbed(*handler, probe, name, stop);
}

std::optional<int> jpegOrientation(const QByteArray &jpeg)
{
    return jpegHandler().probe(jpeg).orientation;
}

SourcePicture readPicture(const QString &path, const StopFn &stop)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(
            SourcePicture::Status::Unreadable,
            QCoreApplication::translate("trimora", "%1 could not be opened: %2.").arg(name, file.errorString()));
    if (QFileInfo(path).isDir())
        return failure(SourcePicture::Status::Unreadable,
                       QCoreApplication::translate("trimora", "%1 is a folder, not a picture.").arg(name));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(
            SourcePicture::Status::Unreadable,
            QCoreApplication::translate("trimora", "%1 could not be read: %2.").arg(name, file.errorString()));
    return readPictureData(data, name, stop);
}

} // namespace trimora
