// The entry point of the trimora-codecs module: the table of its codecs.
#include "CodecModule.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const trimora::CodecModule *trimora_codec_module()
{
    static const trimora::CodecModule module = [] {
        trimora::CodecModule m;
        m.heifSize = trimora::codec::heifSize;
        m.decodeHeif = trimora::codec::decodeHeif;
        m.encodeHeif = trimora::codec::encodeHeif;
        m.jxlSize = trimora::codec::jxlSize;
        m.decodeJxl = trimora::codec::decodeJxl;
        m.encodeJxl = trimora::codec::encodeJxl;
        return m;
    }();
    return &module;
}
