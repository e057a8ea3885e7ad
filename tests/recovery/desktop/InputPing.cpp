// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputPing.h"

#include <poll.h>

#include <X11/Xlib.h>

namespace recovery::testing {
namespace {

// The error of the last request that failed, instead of Xlib's default, which ends the process.
int lastError = 0;
// Xlib calls this while it reads the server's replies, on the thread that made the Xlib call, so a
// plain static is enough to carry the code back to pingThrough().
int noteError(Display*, XErrorEvent* error)
{
    lastError = error->error_code;
    return 0;
}

} // namespace

std::string pingThrough(const std::string& display, unsigned long window)
{
    Display* x = ::XOpenDisplay(display.c_str());
    if (x == nullptr)
        return "the display could not be opened for a ping";
    const Window root = DefaultRootWindow(x);
    // The answer goes to the root window, for those who watch its structure.
    ::XSelectInput(x, root, StructureNotifyMask);
    const Atom protocols = ::XInternAtom(x, "WM_PROTOCOLS", False);
    const Atom ping = ::XInternAtom(x, "_NET_WM_PING", False);
    constexpr long marker = 0x50494E47;
    XEvent sent{};
    sent.xclient.type = ClientMessage;
    sent.xclient.window = window;
    sent.xclient.message_type = protocols;
    sent.xclient.format = 32;
    sent.xclient.data.l[0] = static_cast<long>(ping);
    sent.xclient.data.l[1] = marker;
    sent.xclient.data.l[2] = static_cast<long>(window);
    // The static keeps its value between calls, so an error from an earlier ping has to be cleared
    // first.
    lastError = 0;
    // XSendEvent only queues the request. The XSync after it waits for the server, so a BadWindow
    // arrives while noteError is still installed.
    const auto usual = ::XSetErrorHandler(noteError);
    ::XSendEvent(x, window, False, NoEventMask, &sent);
    ::XSync(x, False);
    ::XSetErrorHandler(usual);
    if (lastError != 0) {
        ::XCloseDisplay(x);
        return lastError == BadWindow ? "the window is gone" : "the ping could not be sent";
    }
    std::string why = "the program did not answer the ping";
    pollfd ready{ConnectionNumber(x), POLLIN, 0};
    // XPending comes before poll because XSync may already have moved the answer from the socket
    // into Xlib's queue, where poll does not see it.
    while (!why.empty() && (::XPending(x) > 0 || ::poll(&ready, 1, 60000) == 1)) {
        while (::XPending(x) > 0) {
            XEvent event;
            ::XNextEvent(x, &event);
            // The client answers by sending the same message on to the root window, so the marker
            // comes back unchanged.
            if (event.type == ClientMessage && event.xclient.window == root
                && static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == marker)
                why.clear();
        }
    }
    ::XCloseDisplay(x);
    return why;
}

} // namespace recovery::testing
