// JUCE 7 on X11 sets WM_PROTOCOLS on every window it puts on the desktop but
// only looks the atom up, never creates it. On a bare virtual X server (no
// window manager, no other client) the atom does not exist yet, the request
// fails with BadAtom and Xlib ends the process. Creating the atom before the
// tests start avoids that; the connection stays open so that the server does
// not reset (and forget its atoms) between clients.
//
// The framework installs its X error handler only in a standalone
// application; a plug-in relies on its host's. Without one, Xlib's default
// handler ends the process on any error. Test processes share one X server,
// and the input focus can sit on another process's window just as that
// process closes it, so a query about it fails with BadWindow. Hosts ignore
// such errors; so do the tests.
#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
using ErrorHandler = int (*)(void*, void*);

int ignoreError(void*, void*)
{
    return 0;
}

struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (std::getenv("DISPLAY") == nullptr)
            return;
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
        auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
        auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler"));
        if (openDisplay == nullptr || internAtom == nullptr || setErrorHandler == nullptr)
            return;
        setErrorHandler(&ignoreError);
        display = openDisplay(nullptr);
        if (display == nullptr)
            return;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE" })
            internAtom(display, name, 0);
    }

    void* display = nullptr;
};

const WindowManagerAtoms windowManagerAtoms;
} // namespace
