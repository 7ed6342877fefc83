#pragma once

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

/// The fuzzer's bytes, once the application object that Qt's readers and translations need exists.
inline QByteArray fuzzInput(const uint8_t *bytes, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
}
