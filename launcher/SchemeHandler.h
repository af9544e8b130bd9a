#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program registered to open URLs of a scheme, and opening a URL with it without bringing
// it to the front.
class SchemeHandler {
  public:
    // The scheme's default handler, or nothing when no installed program is registered for it.
    static std::optional<SchemeHandler> find(std::string_view scheme);

    // The program and its arguments that open the URL (as encoded text); empty when the
    // handler's command names no program that can be found. A field code alone in its argument
    // gives its text as it is; one inside a double-quoted argument gives it quoted for a shell,
    // in single quotes.
    std::vector<std::string> commandFor(std::string_view url) const;

    // Starts the handler with the URL, detached; true when it was started.
    bool open(std::string_view url) const;

    // Where the handler's registration lives (for messages and tests).
    const std::string& registration() const { return entryFile; }

  private:
    std::string exec;
    std::string name;
    std::string icon;
    std::string entryFile;
    std::string workingDirectory;
};
