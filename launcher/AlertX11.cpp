// The alert drawn with plain Xlib, so the launcher needs no GUI toolkit. Its X connection is
// watched from the launcher's event loop, which keeps serving later Dock events while the alert
// is up.
#include "Alert.h"

#include "EventLoop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Xlib is loaded only when the alert is needed: a click never shows it, and loading the library
// costs about as much as the rest of the launcher's own start.
// clang-format off
#define CORVELLA_XLIB_FUNCTIONS(F) \
    F(XAllocColor) F(XAllocSizeHints) F(XAllocWMHints) F(XChangeProperty) F(XCloseDisplay) \
    F(XCreateGC) F(XCreateSimpleWindow) F(XDestroyWindow) F(XDrawString) F(XFillRectangle) \
    F(XFlush) F(XFree) F(XFreeFont) F(XFreeFontInfo) F(XFreeGC) \
    F(XGContextFromGC) F(XInternAtom) F(XLoadQueryFont) F(XLookupKeysym) F(XMapRaised) \
    F(XNextEvent) F(XOpenDisplay) F(XPending) F(XQueryFont) F(XSelectInput) \
    F(XSendEvent) F(XSetClassHint) F(XSetErrorHandler) F(XSetFont) F(XSetForeground) \
    F(XSetInputFocus) F(XSetWMHints) F(XSetWMNormalHints) F(XSetWMProtocols) F(XStoreName) \
    F(XTextWidth)
// clang-format on

struct XlibFunctions {
// Each member takes its exact type from the Xlib headers through decltype, which is never
// evaluated, so naming a function here doesn't make the launcher link against the library.
#define CORVELLA_XLIB_MEMBER(name) decltype(&::name) name = nullptr;
    CORVELLA_XLIB_FUNCTIONS(CORVELLA_XLIB_MEMBER)
#undef CORVELLA_XLIB_MEMBER
};

// Nothing when the library or one of its functions is missing.
const XlibFunctions* loadXlib() {
    // The handle is never closed, because the function pointers kept below point into the library
    // for the rest of the process.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static XlibFunctions functions;
    bool complete = true;
// Run once per listed function: a single name that dlsym can't find turns `complete` false for
// good, so callers get either a full table or none and needn't test single pointers.
#define CORVELLA_XLIB_RESOLVE(name)                                                                \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                   \
    complete = complete && functions.name;
    CORVELLA_XLIB_FUNCTIONS(CORVELLA_XLIB_RESOLVE)
#undef CORVELLA_XLIB_RESOLVE
    return complete ? &functions : nullptr;
}

// Set by Alert::show before any helper or X11Alert below runs; they all use it without a null
// check. Macros such as DefaultScreen and ConnectionNumber read the Display directly and need no
// entry in it.
const XlibFunctions* xlib = nullptr;

constexpr int kWidth = 420;
constexpr int kMargin = 20;
constexpr int kGap = 10;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 28;

// Core X fonts, best first; the server's default font backs them all.
const char* const kBoldFonts[] = {"-*-helvetica-bold-r-normal--14-*-*-*-*-*-iso8859-1",
                                  "-misc-fixed-bold-r-normal--13-*-*-*-*-*-iso8859-1"};
const char* const kRegularFonts[] = {"-*-helvetica-medium-r-normal--12-*-*-*-*-*-iso8859-1",
                                     "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1",
                                     "fixed"};

// A failed request (say, focusing a window a window manager has not mapped yet) must not end
// the process, which Xlib's default handler would do.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// A font and whether it was loaded by us (the server's default font is only borrowed).
struct AlertFont {
    XFontStruct* info = nullptr;
    bool loaded = false;
};

// Takes the first name the server knows. Otherwise it describes the font of the screen's default
// graphics context; `info` can still be null then, which show() checks.
template <size_t N> AlertFont loadFont(Display* display, const char* const (&names)[N]) {
    for (const char* name : names) {
        if (XFontStruct* font = xlib->XLoadQueryFont(display, name))
            return {font, true};
    }
    return {xlib->XQueryFont(display,
                             xlib->XGContextFromGC(DefaultGC(display, DefaultScreen(display)))),
            false};
}

// XFreeFont also closes the font on the server, so it is only for fonts opened here. For the
// borrowed font just the description is released. A null `info` is accepted, so show() can call
// this after a partial failure.
void freeFont(Display* display, const AlertFont& font) {
    if (font.loaded)
        xlib->XFreeFont(display, font.info);
    else if (font.info)
        xlib->XFreeFontInfo(nullptr, font.info, 1);
}

// A font description queried through a graphics context carries that context's ID in `fid`, not a
// font's, so it must not be passed to XSetFont.
void useFont(Display* display, GC gc, const AlertFont& font) {
    if (font.loaded)
        xlib->XSetFont(display, gc, font.info->fid);
}

// Takes 8-bit channels, while X wants 16 bits. Multiplying by 257 repeats the byte: 0xEC becomes
// 0xECEC, and 0xFF becomes 0xFFFF, full intensity. `fallback` is used when the colormap can't
// supply the colour.
unsigned long color(Display* display, unsigned short r, unsigned short g, unsigned short b,
                    unsigned long fallback) {
    XColor c{};
    c.red = static_cast<unsigned short>(r * 257);
    c.green = static_cast<unsigned short>(g * 257);
    c.blue = static_cast<unsigned short>(b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!xlib->XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &c))
        return fallback;
    return c.pixel;
}

int textWidth(XFontStruct* font, const std::string& text) {
    return xlib->XTextWidth(font, text.data(), static_cast<int>(text.size()));
}

// Breaks the text into lines no wider than `width`, at spaces.
std::vector<std::string> wrap(XFontStruct* font, std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    for (bool more = true; more;) {
        // With no space left, `end` is npos: substr then takes the whole rest and the loop ends
        // after this word.
        const size_t end = text.find(' ');
        more = end != std::string_view::npos;
        const std::string word(text.substr(0, end));
        text.remove_prefix(more ? end + 1 : text.size());
        const std::string candidate = line.empty() ? word : line + ' ' + word;
        // An empty line takes its word without measuring it, so a word wider than `width` stands
        // whole on a line of its own instead of being split.
        if (!line.empty() && textWidth(font, candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    // Empty text yields no lines at all, so the alert then reserves no height for the informative
    // text.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

int lineHeight(XFontStruct* font) {
    return font->ascent + font->descent;
}

// Owns the X connection, its window, graphics context and fonts. The constructor builds and maps
// the window, the event loop calls drain() when the connection has data, and handle() turns events
// into focus, drawing or dismissal. Dismissal destroys the window at once, but the object lives
// until its owner deletes it.
class X11Alert final : public Alert {
  public:
    X11Alert(EventLoop& loop, Display* display, AlertFont bold, AlertFont regular,
             const std::string& message, const std::string& informative,
             std::function<void()> dismissed);
    ~X11Alert() override;
    // A copy would close the same connection and free the same fonts twice.
    X11Alert(const X11Alert&) = delete;
    X11Alert& operator=(const X11Alert&) = delete;

    void raise() override;

  private:
    void drain();
    void handle(const XEvent& event);
    void draw();
    void focus();
    void dismiss();
    // The far edges are excluded: with buttonX at 320 and a width of 80, x from 320 to 399 counts,
    // which matches the pixels draw() fills.
    bool onButton(int x, int y) const {
        return x >= buttonX && x < buttonX + kButtonWidth && y >= buttonY &&
               y < buttonY + kButtonHeight;
    }

    EventLoop& loop;
    Display* display;
    Window window = 0;
    GC gc = nullptr;
    AlertFont bold;
    AlertFont regular;
    // Shortcuts to `bold.info` and `regular.info`, not owners. They are initialised from those
    // members, so they must stay declared after them.
    XFontStruct* boldFont;
    XFontStruct* regularFont;
    std::string message;
    std::vector<std::string> informativeLines;
    int height = 0;
    int buttonX = 0;
    int buttonY = 0;
    // The left button went down on "OK" and hasn't been released yet.
    bool pressed = false;
    // Set once by dismiss(). From then on the window no longer exists and must not be used in any
    // request.
    bool done = false;
    unsigned long background, foreground, secondary, accent, accentPressed, buttonText;
    Atom deleteWindow;
    std::function<void()> onDismissed;
    // Ended with the alert, so no task of a gone alert runs.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

X11Alert::X11Alert(EventLoop& eventLoop, Display* d, AlertFont boldText, AlertFont regularText,
                   const std::string& messageText, const std::string& informative,
                   std::function<void()> dismissed)
    : loop(eventLoop), display(d), bold(boldText), regular(regularText), boldFont(bold.info),
      regularFont(regular.info), message(messageText), onDismissed(std::move(dismissed)) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    background = color(display, 0xEC, 0xEC, 0xEC, WhitePixel(display, screen));
    foreground = color(display, 0x1D, 0x1D, 0x1F, BlackPixel(display, screen));
    secondary = color(display, 0x4A, 0x4A, 0x4F, BlackPixel(display, screen));
    accent = color(display, 0x00, 0x7A, 0xFF, BlackPixel(display, screen));
    accentPressed = color(display, 0x00, 0x5F, 0xCC, BlackPixel(display, screen));
    buttonText = WhitePixel(display, screen);

    informativeLines = wrap(regularFont, informative, kWidth - 2 * kMargin);
    // With two informative lines, a bold line height of 17 and a regular one of 15: 20 + 17 + 10 +
    // 30 + 20 + 28 + 20 = 145, so buttonY becomes 97. draw() steps through the same margins and
    // gaps, so both must change together.
    height = kMargin + lineHeight(boldFont) + kGap +
             static_cast<int>(informativeLines.size()) * lineHeight(regularFont) + 2 * kGap +
             kButtonHeight + kMargin;
    buttonX = kWidth - kMargin - kButtonWidth;
    buttonY = height - kMargin - kButtonHeight;

    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);
    // Centred across, with a third of the free height above it. max() keeps the window's top left
    // corner on a screen smaller than the alert.
    window = xlib->XCreateSimpleWindow(display, root, std::max(0, (screenWidth - kWidth) / 2),
                                       std::max(0, (screenHeight - height) / 3), kWidth,
                                       static_cast<unsigned>(height), 0, foreground, background);
    // Selected before the window is mapped, or the first MapNotify and Expose could be missed, and
    // with them the focus and the first drawing.
    xlib->XSelectInput(display, window,
                       ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                           StructureNotifyMask);

    xlib->XStoreName(display, window, message.c_str());
    // Latin-1 as UTF-8; the message is ASCII.
    const std::string& utf8Title = message;
    xlib->XChangeProperty(display, window, xlib->XInternAtom(display, "_NET_WM_NAME", False),
                          xlib->XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(utf8Title.data()),
                          static_cast<int>(utf8Title.size()));
    XClassHint classHint{const_cast<char*>("corvellalauncher"),
                         const_cast<char*>("CorvellaLauncher")};
    xlib->XSetClassHint(display, window, &classHint);

    XSizeHints* sizeHints = xlib->XAllocSizeHints();
    // Equal minimum and maximum sizes ask the window manager for a fixed size; the layout is
    // computed once and doesn't follow a resize.
    sizeHints->flags = PPosition | PMinSize | PMaxSize;
    sizeHints->min_width = sizeHints->max_width = kWidth;
    sizeHints->min_height = sizeHints->max_height = height;
    xlib->XSetWMNormalHints(display, window, sizeHints);
    xlib->XFree(sizeHints);
    XWMHints* wmHints = xlib->XAllocWMHints();
    wmHints->flags = InputHint | StateHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    xlib->XSetWMHints(display, window, wmHints);
    xlib->XFree(wmHints);

    deleteWindow = xlib->XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Asks the window manager to send a message when the user closes the window. Without it, it
    // may cut the X connection instead, and Xlib ends the process when that happens.
    xlib->XSetWMProtocols(display, window, &deleteWindow, 1);
    Atom dialog = xlib->XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Xlib reads 32-bit property data as an array of long, which is the size of an Atom, so the
    // variable's address can be passed as it is.
    xlib->XChangeProperty(display, window, xlib->XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                          XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog),
                          1);
    Atom above = xlib->XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    // Written before mapping, since a window manager reads this property when it first manages the
    // window; later changes would have to be requested by a message.
    xlib->XChangeProperty(display, window, xlib->XInternAtom(display, "_NET_WM_STATE", False),
                          XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&above),
                          1);

    XGCValues values{};
    gc = xlib->XCreateGC(display, window, 0, &values);

    loop.watch(ConnectionNumber(display), [this] { drain(); });
    xlib->XMapRaised(display, window);
    xlib->XFlush(display);
    // Events Xlib has already read never make the connection readable.
    loop.post([this, token = std::weak_ptr<bool>(alive)] {
        // The task holds a bare `this`, so the token must be tested before any member is touched:
        // the alert may be deleted before the loop gets here.
        if (!token.expired())
            drain();
    });
}

X11Alert::~X11Alert() {
    // The loop must let go of the descriptor before XCloseDisplay closes it, as its number could
    // then be reused for something else.
    loop.unwatch(ConnectionNumber(display));
    if (!done)
        xlib->XDestroyWindow(display, window);
    xlib->XFreeGC(display, gc);
    freeFont(display, bold);
    freeFont(display, regular);
    xlib->XCloseDisplay(display);
}

void X11Alert::raise() {
    // Between dismissal and deletion the object is still there, but its window is gone.
    if (done)
        return;
    xlib->XMapRaised(display, window);
    focus();
    xlib->XFlush(display);
}

void X11Alert::drain() {
    // Empties the whole queue: XPending may read several events off the connection at once, and
    // those left in Xlib's queue wouldn't wake the loop again.
    while (xlib->XPending(display)) {
        XEvent event;
        xlib->XNextEvent(display, &event);
        // Once an event has dismissed the alert, the rest are still taken off the queue but
        // ignored, so nothing draws on the destroyed window.
        if (!done && event.xany.window == window)
            handle(event);
    }
}

void X11Alert::handle(const XEvent& event) {
    switch (event.type) {
    case MapNotify:
        // X refuses the focus to a window that isn't viewable, so this waits until the window is
        // mapped.
        focus();
        break;
    case Expose:
        // `count` tells how many Expose events of the same batch follow. draw() repaints
        // everything, so only the last one needs it.
        if (event.xexpose.count == 0)
            draw();
        break;
    case KeyPress: {
        XKeyEvent key = event.xkey;
        // Index 0 is the key's symbol without modifiers, so Shift or Caps Lock makes no
        // difference. The event is copied because Xlib wants a non-const pointer.
        const KeySym sym = xlib->XLookupKeysym(&key, 0);
        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape)
            dismiss();
        break;
    }
    case ButtonPress:
        if (event.xbutton.button == Button1 && onButton(event.xbutton.x, event.xbutton.y)) {
            pressed = true;
            draw();
        }
        break;
    case ButtonRelease:
        // Acts only if the press began on the button; letting go elsewhere cancels it and restores
        // the normal colour. X keeps reporting to this window while the mouse button is held, so a
        // release outside arrives too.
        if (event.xbutton.button == Button1 && pressed) {
            pressed = false;
            if (onButton(event.xbutton.x, event.xbutton.y))
                dismiss();
            else
                draw();
        }
        break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            dismiss();
        break;
    default:
        break;
    }
}

void X11Alert::draw() {
    xlib->XSetForeground(display, gc, background);
    xlib->XFillRectangle(display, window, gc, 0, 0, kWidth, static_cast<unsigned>(height));

    // XDrawString places text by its baseline, not its top, hence the ascent added here and the
    // descent and next ascent added between the two texts.
    int baseline = kMargin + boldFont->ascent;
    useFont(display, gc, bold);
    xlib->XSetForeground(display, gc, foreground);
    xlib->XDrawString(display, window, gc, kMargin, baseline, message.data(),
                      static_cast<int>(message.size()));

    baseline += boldFont->descent + kGap + regularFont->ascent;
    useFont(display, gc, regular);
    xlib->XSetForeground(display, gc, secondary);
    for (const std::string& line : informativeLines) {
        xlib->XDrawString(display, window, gc, kMargin, baseline, line.data(),
                          static_cast<int>(line.size()));
        baseline += lineHeight(regularFont);
    }

    xlib->XSetForeground(display, gc, pressed ? accentPressed : accent);
    xlib->XFillRectangle(display, window, gc, buttonX, buttonY, kButtonWidth, kButtonHeight);
    const std::string ok = "OK";
    xlib->XSetForeground(display, gc, buttonText);
    // Centres the text both ways. With an ascent of 12 and a descent of 3 the baseline lies (28 +
    // 12 - 3) / 2 = 18 below the button's top, leaving 6 pixels above the text and 7 below.
    xlib->XDrawString(display, window, gc,
                      buttonX + (kButtonWidth - textWidth(regularFont, ok)) / 2,
                      buttonY + (kButtonHeight + regularFont->ascent - regularFont->descent) / 2,
                      ok.data(), static_cast<int>(ok.size()));
    xlib->XFlush(display);
}

void X11Alert::focus() {
    // Like an app that activates itself ignoring other apps: ask the window manager, if there
    // is one, and set the focus directly for when there is none.
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = xlib->XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2; // from a pager: the window manager must not refuse it
    activate.xclient.data.l[1] = CurrentTime;
    // Sent to the root window with these masks so that it reaches the window manager, which
    // listens there, rather than this window.
    xlib->XSendEvent(display, DefaultRootWindow(display), False,
                     SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    xlib->XSetInputFocus(display, window, RevertToParent, CurrentTime);
    xlib->XFlush(display);
}

void X11Alert::dismiss() {
    if (done)
        return;
    // Set first, so a second key press or click can't destroy the window or post the callback
    // again.
    done = true;
    xlib->XDestroyWindow(display, window);
    xlib->XFlush(display);
    // Posted rather than called, because drain() and handle() are still running on this object and
    // the callback may delete it.
    loop.post([this, token = std::weak_ptr<bool>(alive)] {
        if (!token.expired())
            onDismissed();
    });
}

} // namespace

std::unique_ptr<Alert> Alert::show(EventLoop& loop, const std::string& message,
                                   const std::string& informative,
                                   std::function<void()> dismissed) {
    // After a failed load `xlib` stays null, so the next call tries again.
    xlib = xlib ? xlib : loadXlib();
    if (!xlib)
        return nullptr;
    Display* display = xlib->XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // The handler applies to the whole process, not just this connection, and stays in place after
    // the alert has gone.
    xlib->XSetErrorHandler(ignoreErrors);
    const AlertFont bold = loadFont(display, kBoldFonts);
    const AlertFont regular = loadFont(display, kRegularFonts);
    // Until the X11Alert exists, nothing else owns the connection and the fonts, so this exit has
    // to release them itself, fonts before the connection.
    if (!bold.info || !regular.info) {
        freeFont(display, bold);
        freeFont(display, regular);
        xlib->XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Alert>(loop, display, bold, regular, message, informative,
                                      std::move(dismissed));
}
