/*
 * Turns one picture's report into a single JSON object on one line, for scripts to read while the
 * run goes on. reportLine writes every field in a fixed order and always writes the message and
 * the time, with jsonString quoting each free text.
 */
#include "JsonReport.h"

namespace trimora::cli {

namespace {

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (uchar(c) < 0x20)
            out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

} // namespace

QByteArray reportLine(const ItemReport &report, double seconds)
{
    QByteArray line = "{\"source\":" + jsonString(report.source);
    line += ",\"result\":" + (report.resultPath.isEmpty() ? QByteArray("null") : jsonString(report.resultPath));
    line += ",\"verdict\":\"" + QByteArray(verdictName(report)) + '"';
    line += ",\"passed_over\":" + QByteArray(report.passedOver() ? "true" : "false");
    // A size that is not positive on either side is written as 0, so the field is always a plain
    // number.
    line += ",\"source_width\":" + QByteArray::number(report.sourceSize.width() > 0 ? report.sourceSize.width() : 0);
    line += ",\"source_height\":" + QByteArray::number(report.sourceSize.height() > 0 ? report.sourceSize.height() : 0);
    line += ",\"result_width\":" + QByteArray::number(report.resultSize.width() > 0 ? report.resultSize.width() : 0);
    line += ",\"result_height\":" + QByteArray::number(report.resultSize.height() > 0 ? report.resultSize.height() : 0);
    const auto rect = [](const QRect &r) {
        // A rectangle that is not valid is written as null rather than as an object with empty
        // sizes.
        return r.isValid() ? "{\"x\":" + QByteArray::number(r.x()) + ",\"y\":" + QByteArray::number(r.y())
                                 + ",\"width\":" + QByteArray::number(r.width())
                                 + ",\"height\":" + QByteArray::number(r.height()) + '}'
                           : QByteArray("null");
    };
    line += ",\"kept\":" + rect(report.kept);
    line += ",\"exact\":" + rect(report.exact);
    line += ",\"frames\":" + QByteArray::number(report.frames);
    line += ",\"all_blank\":" + QByteArray(report.allBlank ? "true" : "false");
    // The class and its confidence (two decimals) appear only when a class was found, so a reader
    // must treat both fields as optional.
    if (!report.pictureClass.isEmpty())
        line += ",\"class\":\"" + report.pictureClass.toLatin1()
                + "\",\"confidence\":" + QByteArray::number(report.confidence, 'f', 2);
    line += ",\"message\":" + jsonString(report.message);
    line += ",\"seconds\":" + QByteArray::number(seconds, 'f', 4);
    return line + "}\n";
}

} // namespace trimora::cli
