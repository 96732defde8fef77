/* xclose WINDOW-ID
 * Asks a top-level window to close the way a window manager's close button
 * does: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. The window
 * is not destroyed and its client is not killed; what happens next is up to
 * the program. The display is taken from DISPLAY.
 * Exit codes: 0 sent, 1 bad arguments, 2 no display, 3 no such window or the
 * window does not take WM_DELETE_WINDOW. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

static int badWindow = 0;

static int OnError(Display* display, XErrorEvent* error) {
    (void)display;
    if (error->error_code == BadWindow) badWindow = 1;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: xclose WINDOW-ID (decimal or 0x hex)\n");
        return 1;
    }
    char* end = NULL;
    errno = 0;
    unsigned long id = strtoul(argv[1], &end, 0);
    if (errno != 0 || end == argv[1] || *end != '\0' || id == 0) {
        fprintf(stderr, "xclose: not a window id: %s\n", argv[1]);
        return 1;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xclose: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(OnError);
    Window window = (Window)id;
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);

    /* Only send what the window says it understands, as a window manager would. */
    Atom* offered = NULL;
    int count = 0;
    int takesDelete = 0;
    if (XGetWMProtocols(display, window, &offered, &count)) {
        for (int i = 0; i < count; ++i)
            if (offered[i] == deleteWindow) takesDelete = 1;
        XFree(offered);
    }
    XSync(display, False);
    if (badWindow || !takesDelete) {
        fprintf(stderr, "xclose: window 0x%lx %s\n", id,
                badWindow ? "does not exist" : "does not take WM_DELETE_WINDOW");
        XCloseDisplay(display);
        return 3;
    }

    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    int failed = badWindow;
    XCloseDisplay(display);
    if (failed) {
        fprintf(stderr, "xclose: window 0x%lx went away\n", id);
        return 3;
    }
    return 0;
}
