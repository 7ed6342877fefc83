#pragma once

// What differs between exiv2 0.27 (Debian 12) and 0.28 (Debian 13), in one place: 0.28 renamed its exception
// type, hid DataBuf's members behind accessors and renamed Value::toLong.

#include <QByteArray>

#include <exiv2/exiv2.hpp>

#include <cstdint>

namespace trimora {

#if EXIV2_TEST_VERSION(0, 28, 0)
using Exiv2Error = Exiv2::Error;
#else
using Exiv2Error = Exiv2::AnyError;
#endif

/// The bytes a DataBuf holds.
inline QByteArray exiv2Bytes(const Exiv2::DataBuf &buffer)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    return QByteArray(reinterpret_cast<const char *>(buffer.c_data()), qsizetype(buffer.size()));
#else
    return QByteArray(reinterpret_cast<const char *>(buffer.pData_), qsizetype(buffer.size_));
#endif
}

/// The n-th number a metadatum holds, as an integer.
inline std::int64_t exiv2Integer(const Exiv2::Metadatum &datum, long n = 0)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    return datum.toInt64(size_t(n));
#else
    return datum.toLong(n);
#endif
}

} // namespace trimora
