// The main program's framing of hand-over messages (docs/url-handover.md): everything one
// connection sends, judged message by message as the instance does.
#include "FuzzSupport.h"

#include "platform/InstanceChannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    QByteArrayView rest(bytes);
    qint64 taken = 0;
    for (;;) {
        InstanceChannel::Frame frame = InstanceChannel::nextFrame(rest, taken);
        if (frame.status == InstanceChannel::Frame::Incomplete ||
            frame.status == InstanceChannel::Frame::Refused)
            return 0;
        if (frame.bytes < 5 || frame.bytes > rest.size())
            FuzzSupport::fail("a message longer than what arrived, or shorter than its header");
        if (frame.status == InstanceChannel::Frame::Url &&
            (!frame.url.startsWith(QLatin1String("corvella:")) ||
             frame.url.toUtf8() != rest.sliced(5, frame.bytes - 5)))
            FuzzSupport::fail("a URL that is not the payload, or not a launcher URL");
        // The same message, not yet whole, is waited for.
        const InstanceChannel::Frame part =
            InstanceChannel::nextFrame(rest.first(frame.bytes - 1), taken);
        if (part.status != InstanceChannel::Frame::Incomplete)
            FuzzSupport::fail("a message cut short is not waited for");
        taken += frame.bytes;
        if (taken > InstanceChannel::maxConnectionBytes)
            FuzzSupport::fail("a connection took more than its bound");
        rest = rest.sliced(frame.bytes);
    }
}
