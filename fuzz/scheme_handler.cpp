// The launcher program's readers of mimeapps.list and desktop entries. The input is both files:
// mimeapps.list up to the first NUL byte, the desktop entry "fuzz.desktop" after it.
#include "FuzzSupport.h"

#include "SchemeHandler.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    const qsizetype split = bytes.indexOf('\0');
    const QString root = FuzzSupport::scratch() + QStringLiteral("/home");
    FuzzSupport::writeFile(root + QStringLiteral("/.config/mimeapps.list"),
                           split < 0 ? bytes : bytes.left(split));
    FuzzSupport::writeFile(root + QStringLiteral("/.local/share/applications/fuzz.desktop"),
                           split < 0 ? QByteArray() : bytes.mid(split + 1));

    const std::optional<SchemeHandler> handler = SchemeHandler::find("Fuzz");
    if (!handler)
        return 0;
    if (handler->registration() !=
        (root + QStringLiteral("/.local/share/applications/fuzz.desktop")).toStdString())
        FuzzSupport::fail("a handler from another desktop entry than the one written");
    const std::vector<std::string> command = handler->commandFor("fuzz:open?it=1");
    if (command.empty() || !command.front().starts_with('/'))
        FuzzSupport::fail("a handler that names no program found by its path");
    return 0;
}
