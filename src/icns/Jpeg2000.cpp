#include "icns/Jpeg2000.h"

#include <QByteArray>
#include <QColorSpace>
#include <QtEndian>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr QByteArrayView jp2Signature("\x00\x00\x00\x0cjP  \r\n\x87\n", 12);
constexpr QByteArrayView codestreamSignature("\xff\x4f\xff\x51", 4); // SOC, then SIZ

// OpenJPEG sets up every tile's coding parameters while reading the header, before anything can
// be checked; a header naming tens of thousands of tiles would cost gigabytes. Icons use one.
constexpr quint64 maxTiles = 4096;
constexpr quint32 maxComponents = 4;

// The codestream of a bare codestream, or the contents of a JP2 file's "jp2c" box; empty when
// there is none. A "jp2c" box cut short gives what there is.
QByteArrayView codestreamOf(QByteArrayView data) {
    if (data.startsWith(codestreamSignature))
        return data;
    qsizetype at = 0;
    while (data.size() - at >= 8) {
        const qsizetype left = data.size() - at;
        quint64 length = qFromBigEndian<quint32>(data.data() + at);
        qsizetype header = 8;
        if (length == 1) {
            if (left < 16)
                return {};
            length = qFromBigEndian<quint64>(data.data() + at + 8);
            header = 16;
        } else if (length == 0) {
            length = static_cast<quint64>(left);
        }
        const bool codestream = data.sliced(at + 4, 4) == QByteArrayView("jp2c", 4);
        if (codestream)
            return data.sliced(at + header);
        if (length < static_cast<quint64>(header) || length > static_cast<quint64>(left))
            return {};
        at += static_cast<qsizetype>(length);
    }
    return {};
}

// Whether the codestream's SIZ marker names an image we would decode: at most maxSide wide and
// tall, with one to four components and at most maxTiles tiles.
bool sizeMarkerFits(QByteArrayView codestream, int maxSide) {
    // SOC, SIZ, Lsiz, Rsiz, then eight 32-bit fields and the 16-bit component count.
    if (codestream.size() < 42 || !codestream.startsWith(codestreamSignature))
        return false;
    const auto field = [&codestream](qsizetype at) -> quint64 {
        return qFromBigEndian<quint32>(codestream.data() + at);
    };
    const quint64 right = field(8), bottom = field(12), left = field(16), top = field(20);
    const quint64 tileWidth = field(24), tileHeight = field(28);
    const quint64 tileLeft = field(32), tileTop = field(36);
    const quint32 components = qFromBigEndian<quint16>(codestream.data() + 40);
    const auto side = static_cast<quint64>(maxSide);
    if (right <= left || bottom <= top || right - left > side || bottom - top > side)
        return false;
    if (components < 1 || components > maxComponents)
        return false;
    if (tileWidth == 0 || tileHeight == 0 || tileLeft > left || tileTop > top)
        return false;
    const quint64 across = (right - tileLeft + tileWidth - 1) / tileWidth;
    const quint64 down = (bottom - tileTop + tileHeight - 1) / tileHeight;
    return across * down <= maxTiles;
}

// OpenJPEG reads through callbacks; these read the element's bytes in memory.
struct Source {
    QByteArrayView data;
    qsizetype at = 0;
};

OPJ_SIZE_T readSource(void* buffer, OPJ_SIZE_T wanted, void* user) {
    auto* source = static_cast<Source*>(user);
    const auto left = static_cast<OPJ_SIZE_T>(source->data.size() - source->at);
    if (left == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const OPJ_SIZE_T count = std::min(wanted, left);
    std::memcpy(buffer, source->data.data() + source->at, count);
    source->at += static_cast<qsizetype>(count);
    return count;
}

OPJ_OFF_T skipSource(OPJ_OFF_T count, void* user) {
    auto* source = static_cast<Source*>(user);
    if (count < 0 || count > source->data.size() - source->at)
        return -1;
    source->at += count;
    return count;
}

OPJ_BOOL seekSource(OPJ_OFF_T to, void* user) {
    auto* source = static_cast<Source*>(user);
    if (to < 0 || to > source->data.size())
        return OPJ_FALSE;
    source->at = to;
    return OPJ_TRUE;
}

// The library's messages describe other programs' files; they belong in no one's terminal.
void ignoreMessage(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// A sample scaled from the component's precision to 8 bits, signed samples shifted up first.
quint8 sample(const opj_image_comp_t& component, size_t at) {
    const qint64 top = (qint64(1) << component.prec) - 1;
    qint64 value = component.data[at];
    if (component.sgnd)
        value += qint64(1) << (component.prec - 1);
    value = std::clamp<qint64>(value, 0, top);
    return static_cast<quint8>((value * 255 + top / 2) / top);
}

// The image OpenJPEG decoded, as a QImage; null when it is laid out in a way we do not draw.
QImage toImage(const opj_image_t& decoded, int maxSide) {
    if (decoded.x1 <= decoded.x0 || decoded.y1 <= decoded.y0)
        return {};
    const OPJ_UINT32 width = decoded.x1 - decoded.x0;
    const OPJ_UINT32 height = decoded.y1 - decoded.y0;
    if (width > static_cast<OPJ_UINT32>(maxSide) || height > static_cast<OPJ_UINT32>(maxSide))
        return {};
    if (decoded.color_space == OPJ_CLRSPC_SYCC || decoded.color_space == OPJ_CLRSPC_EYCC ||
        decoded.color_space == OPJ_CLRSPC_CMYK)
        return {};
    // OpenJPEG marks CIELab by a profile buffer of no length.
    if (decoded.icc_profile_buf && decoded.icc_profile_len == 0)
        return {};
    if (decoded.numcomps < 1 || decoded.numcomps > maxComponents || !decoded.comps)
        return {};
    std::vector<const opj_image_comp_t*> colours;
    const opj_image_comp_t* alpha = nullptr;
    bool premultiplied = false;
    for (OPJ_UINT32 i = 0; i < decoded.numcomps; ++i) {
        const opj_image_comp_t& component = decoded.comps[i];
        if (!component.data || component.dx != 1 || component.dy != 1 || component.w != width ||
            component.h != height || component.prec < 1 || component.prec > 16)
            return {};
        if (component.alpha == 0) {
            colours.push_back(&component);
        } else if (component.alpha <= 2 && !alpha) { // 1: opacity, 2: premultiplied opacity
            alpha = &component;
            premultiplied = component.alpha == 2;
        } else {
            return {};
        }
    }
    // Without a channel definition, grey + alpha and RGBA carry alpha last.
    if (!alpha && (colours.size() == 2 || colours.size() == 4)) {
        alpha = colours.back();
        colours.pop_back();
    }
    if (colours.size() != 1 && colours.size() != 3)
        return {};

    QImage image(static_cast<int>(width), static_cast<int>(height),
                 premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const opj_image_comp_t& red = *colours.front();
    const opj_image_comp_t& green = *colours[colours.size() / 2];
    const opj_image_comp_t& blue = *colours.back();
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + x;
            const int a = alpha ? sample(*alpha, at) : 255;
            const auto colour = [&](const opj_image_comp_t& component) {
                const int value = sample(component, at);
                return premultiplied ? std::min(value, a) : value;
            };
            line[x] = qRgba(colour(red), colour(green), colour(blue), a);
        }
    }
    if (decoded.icc_profile_buf) {
        const QColorSpace space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(decoded.icc_profile_buf),
                       static_cast<qsizetype>(decoded.icc_profile_len)));
        if (space.isValid())
            image.setColorSpace(space);
    }
    return image;
}

// One decoding: the header first, so that the image is only decoded when its size fits.
class Reader {
  public:
    explicit Reader(QByteArrayView data) : source{data} {}

    // False when the header cannot be read or names an image we would not decode.
    bool readHeader(int maxSide) {
        if (!sizeMarkerFits(codestreamOf(source.data), maxSide))
            return false;
        codec.reset(opj_create_decompress(source.data.startsWith(jp2Signature) ? OPJ_CODEC_JP2
                                                                               : OPJ_CODEC_J2K));
        if (!codec)
            return false;
        opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
        opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
        opj_set_error_handler(codec.get(), ignoreMessage, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        // Strict: a stream cut short fails instead of giving a blurred part of the image.
        if (!opj_setup_decoder(codec.get(), &parameters) ||
            !opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE))
            return false;
        const auto length = static_cast<OPJ_SIZE_T>(source.data.size());
        stream.reset(opj_stream_create(std::clamp<OPJ_SIZE_T>(length, 1, 1 << 20), OPJ_TRUE));
        if (!stream)
            return false;
        opj_stream_set_user_data(stream.get(), &source, nullptr);
        opj_stream_set_user_data_length(stream.get(), length);
        opj_stream_set_read_function(stream.get(), readSource);
        opj_stream_set_skip_function(stream.get(), skipSource);
        opj_stream_set_seek_function(stream.get(), seekSource);
        opj_image_t* header = nullptr;
        const bool read = opj_read_header(stream.get(), codec.get(), &header);
        image.reset(header);
        if (!read || !image || image->x1 <= image->x0 || image->y1 <= image->y0)
            return false;
        const auto side = static_cast<OPJ_UINT32>(maxSide);
        return image->x1 - image->x0 <= side && image->y1 - image->y0 <= side;
    }

    QSize size() const {
        return QSize(static_cast<int>(image->x1 - image->x0),
                     static_cast<int>(image->y1 - image->y0));
    }

    QImage decode(int maxSide) {
        if (!opj_decode(codec.get(), stream.get(), image.get()) ||
            !opj_end_decompress(codec.get(), stream.get()))
            return {};
        return toImage(*image, maxSide);
    }

  private:
    Source source;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream;
    std::unique_ptr<opj_image_t, ImageDeleter> image;
};

} // namespace

namespace Jpeg2000 {

bool isJpeg2000(QByteArrayView data) {
    return data.startsWith(jp2Signature) || data.startsWith(codestreamSignature);
}

QSize size(QByteArrayView data, int maxSide) {
    if (!isJpeg2000(data))
        return {};
    Reader reader(data);
    return reader.readHeader(maxSide) ? reader.size() : QSize();
}

QImage decode(QByteArrayView data, int maxSide) {
    if (!isJpeg2000(data))
        return {};
    Reader reader(data);
    return reader.readHeader(maxSide) ? reader.decode(maxSide) : QImage();
}

} // namespace Jpeg2000
