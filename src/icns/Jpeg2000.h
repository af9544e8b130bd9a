#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

// JPEG 2000 images as ICNS elements hold them, a JP2 file or a bare codestream, read from bytes
// that come from other programs.
namespace Jpeg2000 {

// Whether the bytes start as a JP2 file or a codestream does.
bool isJpeg2000(QByteArrayView data);

// The image's size from its header, without decoding; invalid when the header cannot be read or
// the image is not one we draw (more than four components, a side beyond maxSide, too many
// tiles).
QSize size(QByteArrayView data, int maxSide);

// The whole image as ARGB32 (ARGB32_Premultiplied when its alpha is premultiplied); null when it
// is damaged, cut short, larger than maxSide on a side, or laid out in a way we do not draw
// (subsampled components, YCC or CMYK colours, more than one alpha channel).
QImage decode(QByteArrayView data, int maxSide);

} // namespace Jpeg2000
