#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace trimora {

/// One pass over a picture's rows, top to bottom, a band of rows at a time: what a picture too large to hold
/// whole is read through. The bands come in the pixel format the whole picture's reader gives, so that the
/// content found band by band is the content found on the whole.
class StripSource
{
public:
    virtual ~StripSource() = default;
    /// Whether rows can be read: false for damage (damaged() then, and why()) and for a picture this reader
    /// leaves to the whole picture's reader.
    virtual bool ok() const = 0;
    virtual bool damaged() const = 0;
    /// After the last row: checks what follows it in the file. False as ok() is.
    virtual bool finish() { return ok(); }
    /// The picture's size.
    virtual QSize size() const = 0;
    /// A band of `rows` rows of the picture's width, in its format, with the picture's resolution, colour space
    /// and text; the pixels are undefined.
    virtual QImage band(int rows) const = 0;
    /// Reads the next `rows` rows into the first rows of `band` (made by band()); false when the picture is
    /// damaged (why() says how) or has no more rows.
    virtual bool read(QImage &band, int rows) = 0;
    /// The first row read() gives next.
    virtual int nextRow() const = 0;
    /// Why the last read failed, for the user.
    virtual QString why() const = 0;
};

/// Where the rows of a result go, a band at a time, top to bottom.
class StripSink
{
public:
    virtual ~StripSink() = default;
    /// Writes every row of `band` (the result's width, in the source's format).
    virtual bool write(const QImage &band, QString *error) = 0;
    /// Ends the result once all its rows are written.
    virtual bool finish(QString *error) = 0;
};

} // namespace trimora
