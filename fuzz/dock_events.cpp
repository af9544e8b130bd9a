// The launcher program's framing of the events one start hands the running launcher
// (docs/launcher-socket.md).
#include "FuzzSupport.h"

#include "EventMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> files =
        EventMessage::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& file : files) {
        if (file.empty())
            FuzzSupport::fail("an empty path");
    }
    // What was read is sent on exactly: the paths survive another hand-over.
    if (EventMessage::decode(EventMessage::encode(files)) != files)
        FuzzSupport::fail("the paths do not survive being sent again");
    return 0;
}
