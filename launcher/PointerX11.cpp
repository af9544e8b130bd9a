// The pointer from the X server, converted with the primary screen's height as the main program
// converts it: Qt's xcb plugin takes its screens from RandR, so the launcher asks RandR too.
// Sent through xcb, which Xlib itself runs on: a connection costs one round trip instead of the
// half dozen XOpenDisplay makes, and questions that need no earlier answer go out together, so a
// click costs three round trips (connection; RANDR's opcode with the pointer; RandR's answers),
// and two more on servers before RandR 1.5.
#include "Pointer.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// RandR 1.5 and later: Qt makes a screen of each active monitor, and a monitor that shows the
// primary output counts as primary too. (Qt looks only at a monitor's outputs that are connected
// and on a CRTC; the primary output listed in a monitor without being either is rare enough not
// to cost another round trip.)
std::vector<Pointer::RandrScreen> monitorScreens(const xcb_randr_get_monitors_reply_t* monitors,
                                                 xcb_randr_output_t primaryOutput) {
    std::vector<Pointer::RandrScreen> screens;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const std::span<const xcb_randr_output_t> outputs(
            xcb_randr_monitor_info_outputs(it.data),
            static_cast<size_t>(xcb_randr_monitor_info_outputs_length(it.data)));
        const bool showsPrimary =
            primaryOutput != XCB_NONE &&
            std::find(outputs.begin(), outputs.end(), primaryOutput) != outputs.end();
        screens.push_back({it.data->width, it.data->height, it.data->primary || showsPrimary});
    }
    return screens;
}

// Before RandR 1.5: Qt makes a screen of each connected output that shows on a CRTC, as large as
// the CRTC, and asks for the full resources (which may probe the hardware) only when the current
// ones list no output.
std::vector<Pointer::RandrScreen> outputScreens(xcb_connection_t* connection, xcb_window_t root,
                                                xcb_randr_output_t primaryOutput) {
    const Reply<xcb_randr_get_screen_resources_current_reply_t> current(
        xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
    if (!current)
        return {};
    xcb_timestamp_t timestamp = current->config_timestamp;
    std::span<const xcb_randr_output_t> outputs(
        xcb_randr_get_screen_resources_current_outputs(current.get()),
        static_cast<size_t>(xcb_randr_get_screen_resources_current_outputs_length(current.get())));
    std::span<const xcb_randr_crtc_t> crtcs(
        xcb_randr_get_screen_resources_current_crtcs(current.get()),
        static_cast<size_t>(xcb_randr_get_screen_resources_current_crtcs_length(current.get())));
    Reply<xcb_randr_get_screen_resources_reply_t> full;
    if (outputs.empty()) {
        full.reset(xcb_randr_get_screen_resources_reply(
            connection, xcb_randr_get_screen_resources(connection, root), nullptr));
        if (!full)
            return {};
        timestamp = full->config_timestamp;
        outputs = {xcb_randr_get_screen_resources_outputs(full.get()),
                   static_cast<size_t>(xcb_randr_get_screen_resources_outputs_length(full.get()))};
        crtcs = {xcb_randr_get_screen_resources_crtcs(full.get()),
                 static_cast<size_t>(xcb_randr_get_screen_resources_crtcs_length(full.get()))};
    }

    // Every output's and every CRTC's question goes out before the first answer is read.
    std::vector<xcb_randr_get_output_info_cookie_t> outputCookies;
    for (const xcb_randr_output_t output : outputs)
        outputCookies.push_back(xcb_randr_get_output_info(connection, output, timestamp));
    std::vector<xcb_randr_get_crtc_info_cookie_t> crtcCookies;
    for (const xcb_randr_crtc_t crtc : crtcs)
        crtcCookies.push_back(xcb_randr_get_crtc_info(connection, crtc, timestamp));
    std::vector<Reply<xcb_randr_get_crtc_info_reply_t>> crtcInfos;
    for (const xcb_randr_get_crtc_info_cookie_t cookie : crtcCookies)
        crtcInfos.emplace_back(xcb_randr_get_crtc_info_reply(connection, cookie, nullptr));

    std::vector<Pointer::RandrScreen> screens;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Reply<xcb_randr_get_output_info_reply_t> output(
            xcb_randr_get_output_info_reply(connection, outputCookies[i], nullptr));
        if (!output || output->connection != XCB_RANDR_CONNECTION_CONNECTED ||
            output->crtc == XCB_NONE)
            continue;
        Pointer::RandrScreen screen{0, 0, outputs[i] == primaryOutput};
        const auto crtc = std::find(crtcs.begin(), crtcs.end(), output->crtc);
        if (crtc != crtcs.end()) {
            if (const auto& info = crtcInfos[static_cast<size_t>(crtc - crtcs.begin())]) {
                screen.width = info->width;
                screen.height = info->height;
            }
        }
        screens.push_back(screen);
    }
    return screens;
}

// The primary screen's height; waits for the answer to the RANDR query sent before.
double primaryScreenHeight(xcb_connection_t* connection, const xcb_screen_t* screen) {
    const double rootHeight = screen->height_in_pixels;
    // xcb closes the connection on a request to an extension the server lacks.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return rootHeight;
    // RandR wants the client's version first, but the server answers in order, so the other
    // questions need not wait for it; before RandR 1.5 the monitors' one fails harmlessly.
    const auto versionCookie =
        xcb_randr_query_version(connection, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION);
    const auto monitorsCookie = xcb_randr_get_monitors(connection, screen->root, 1);
    const auto primaryCookie = xcb_randr_get_output_primary(connection, screen->root);
    const Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, versionCookie, nullptr));
    const Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection, monitorsCookie, nullptr));
    const Reply<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(connection, primaryCookie, nullptr));

    // Qt counts RandR before 1.2 as none.
    if (!version || version->major_version != 1 || version->minor_version < 2)
        return rootHeight;
    std::vector<Pointer::RandrScreen> screens;
    if (version->minor_version >= 5) {
        if (monitors)
            screens = monitorScreens(monitors.get(), primary ? primary->output : XCB_NONE);
    } else if (primary) {
        // Without the primary output Qt makes no screen of the outputs.
        screens = outputScreens(connection, screen->root, primary->output);
    }
    return Pointer::primaryHeight(screens, rootHeight);
}

} // namespace

namespace Pointer {

Point fromRoot(Point root, double primaryHeight) {
    return {root.x, primaryHeight - root.y};
}

double primaryHeight(const std::vector<RandrScreen>& screens, double rootHeight) {
    if (screens.empty())
        return rootHeight;
    const auto marked = std::find_if(screens.rbegin(), screens.rend(),
                                     [](const RandrScreen& screen) { return screen.primary; });
    const RandrScreen& primary = marked != screens.rend() ? *marked : screens.front();
    return primary.width > 0 && primary.height > 0 ? primary.height : rootHeight;
}

Point location() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    Point point;
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return point;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0) {
        const xcb_screen_t* screen = screens.data;
        // Sent together, so the pointer's answer arrives with the extension's.
        xcb_prefetch_extension_data(connection, &xcb_randr_id);
        const xcb_query_pointer_cookie_t pointerCookie =
            xcb_query_pointer(connection, screen->root);
        const double height = primaryScreenHeight(connection, screen);
        const Reply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(connection, pointerCookie, nullptr));
        if (reply && reply->same_screen)
            point = fromRoot(
                {static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)}, height);
    }
    xcb_disconnect(connection);
    return point;
}

} // namespace Pointer
