#pragma once

#include <optional>
#include <string>
#include <string_view>

// Hands a launcher URL straight to the running main program over its instance socket, the
// client side of docs/url-handover.md. The launcher shares no code with the main program, so it
// speaks the hand-over itself.
namespace InstanceClient {

enum class Delivery {
    Taken,      // the main program answered that it took the URL
    Unanswered, // the URL went out whole but no answer came in time: the program is busy
    NotTaken,   // nothing of ours listens, or the URL was refused: the handler must open it
};

// The socket's path by the hand-over's rules, as bytes for the socket address: in the first of
// the program's folders that exists as a private folder of this user; nothing when none does.
// Makes no folder.
std::optional<std::string> socketPath();

// Sends the URL as one message and waits a bounded time for the answer.
Delivery deliver(std::string_view url);

} // namespace InstanceClient
