// The X side of the window benchmark: starts a program on the X display of $DISPLAY and
// watches its windows as the server sees them. Every top-level window it creates gets a
// DAMAGE object, so a frame is counted when the program's pixels reach the server, whatever
// toolkit drew them; the first damage of the main window is the first paint.
//
// Usage: xprobe program [args...]
// Then one command a line on stdin, one answer a line on stdout:
//   main              -> "main <window> <width> <height>" (the largest mapped window; 0 if none)
//   frames            -> "frames <count> <ms>"  damage events of the main window so far, and
//                        the milliseconds since the program was started
//   firstpaint        -> "firstpaint <ms>"      first damage of the main window (-1 if none)
//   origin            -> "origin <ms>"          the program's start on CLOCK_MONOTONIC
//   focus             -> "ok"                   keyboard focus and pointer on the main window
//   key <keysym>      -> "ok"                   a press and a release through XTest
//   resize <w> <h>    -> "ok"                   moved to the origin too
//   unmap, map        -> "ok"                   the main window hidden (as a window manager
//                                               hides a minimised one) and shown again
//   shot <file.ppm>   -> "ok" or "error ..."    the main window's pixels, read from the server
//   quit                                        kills the program and ends
// The program dies with the probe.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Watched {
    Damage damage = 0;
    long frames = 0;
    double firstMs = -1;
};

Display* dpy = nullptr;
int damageEvent = 0;
double startMs = 0;
std::map<Window, Watched> windows;
Window hidden = 0;  // the main window while it is unmapped

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may go away at any time

void Watch(Window w)
{
    if (windows.count(w))
        return;
    windows[w].damage = XDamageCreate(dpy, w, XDamageReportNonEmpty);
}

// The largest mapped window that is a child of the root: the program's main window.
Window MainWindow(int* width = nullptr, int* height = nullptr)
{
    Window best = 0;
    long bestArea = 0;
    for (auto& [w, info] : windows) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable ||
            a.c_class != InputOutput)
            continue;
        const long area = long(a.width) * a.height;
        if (area > bestArea) {
            best = w;
            bestArea = area;
            if (width)
                *width = a.width;
            if (height)
                *height = a.height;
        }
    }
    return best;
}

void HandleEvents()
{
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == CreateNotify) {
            Watch(e.xcreatewindow.window);
        } else if (e.type == damageEvent + XDamageNotify) {
            const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
            auto it = windows.find(d->drawable);
            if (it != windows.end()) {
                // Empty the damage at once: the next drawing is the next frame.
                XDamageSubtract(dpy, d->damage, None, None);
                ++it->second.frames;
                if (it->second.firstMs < 0)
                    it->second.firstMs = NowMs() - startMs;
            }
        }
    }
    XFlush(dpy);
}

bool Shot(Window w, const std::string& path)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, w, &a))
        return false;
    XImage* img = XGetImage(dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        XDestroyImage(img);
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>((p >> 16) & 0xff),
                                          static_cast<unsigned char>((p >> 8) & 0xff),
                                          static_cast<unsigned char>(p & 0xff)};
            std::fwrite(rgb, 1, 3, f);
        }
    XDestroyImage(img);
    return std::fclose(f) == 0;
}

void Key(const std::string& name)
{
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XSync(dpy, False);
    XTestFakeKeyEvent(dpy, code, False, 30);  // released 30 ms later, as a finger does
    XSync(dpy, False);
}

// Answers one command; false to end.
bool Command(const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    int w = 0, h = 0;
    const Window main = MainWindow(&w, &h);
    if (verb == "main") {
        std::printf("main %lu %d %d\n", main, w, h);
    } else if (verb == "frames") {
        std::printf("frames %ld %.1f\n", main ? windows[main].frames : 0, NowMs() - startMs);
    } else if (verb == "firstpaint") {
        std::printf("firstpaint %.1f\n", main ? windows[main].firstMs : -1.0);
    } else if (verb == "origin") {
        std::printf("origin %.3f\n", startMs);
    } else if (verb == "focus" && main) {
        XSetInputFocus(dpy, main, RevertToParent, CurrentTime);
        XWarpPointer(dpy, None, main, 0, 0, 0, 0, w / 2, h / 2);
        XSync(dpy, False);
        std::printf("ok\n");
    } else if (verb == "key" && main) {
        std::string name;
        in >> name;
        Key(name);
        std::printf("ok\n");
    } else if (verb == "resize" && main) {
        int nw = 0, nh = 0;
        in >> nw >> nh;
        // At the origin, so that the whole window stays on the screen and can be read back.
        XMoveResizeWindow(dpy, main, 0, 0, unsigned(nw), unsigned(nh));
        XSync(dpy, False);
        std::printf("ok\n");
    } else if (verb == "unmap" && main) {
        hidden = main;
        XUnmapWindow(dpy, main);
        XSync(dpy, False);
        std::printf("ok\n");
    } else if (verb == "map" && hidden) {
        XMapWindow(dpy, hidden);
        XSync(dpy, False);
        hidden = 0;
        std::printf("ok\n");
    } else if (verb == "shot" && main) {
        std::string path;
        in >> path;
        std::printf(Shot(main, path) ? "ok\n" : "error cannot read the window\n");
    } else if (verb == "quit") {
        return false;
    } else {
        std::printf("error %s\n", main ? "unknown command" : "no window");
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: xprobe program [args...]\n");
        return 2;
    }
    dpy = XOpenDisplay(nullptr);
    int damageError = 0, ev = 0, err = 0, major = 0, minor = 0;
    if (!dpy || !XDamageQueryExtension(dpy, &damageEvent, &damageError) ||
        !XTestQueryExtension(dpy, &ev, &err, &major, &minor)) {
        std::fprintf(stderr, "xprobe: no display with DAMAGE and XTEST\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    startMs = NowMs();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        close(ConnectionNumber(dpy));
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    std::printf("pid %d\n", int(child));
    std::fflush(stdout);

    std::string pending;
    for (;;) {
        HandleEvents();
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(fds, 2, 1000) < 0)
            continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[512];
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0)
                break;
            pending.append(buf, size_t(n));
            size_t eol;
            bool go = true;
            while (go && (eol = pending.find('\n')) != std::string::npos) {
                HandleEvents();  // count what arrived before the command
                go = Command(pending.substr(0, eol));
                pending.erase(0, eol + 1);
            }
            if (!go)
                break;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(dpy);
    return 0;
}
