/*
 * Works on the X display by two routes. Window searches and geometry go through run, which starts
 * xdotool in a shell and has its text parsed here; properties and client messages use the test
 * process's own GDK connection, with the Xlib calls looked up by dlsym. Window ids are plain
 * numbers that pass between the two. open must have succeeded before the GDK route is used,
 * because atom takes the default display without a check. WindowManager starts openbox as a child
 * process and polls the root window until it is announced there.
 */
#include "tests/app/x_display.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <thread>
#include <vector>

// posix_spawnp takes the environment as an argument; this one gives the child the test's own
// DISPLAY.
extern char** environ;

namespace TestSupport::X {
namespace {

// Xlib comes with GDK into the process; the test takes the one call GDK does not wrap from it.
using SendEvent = int (*)(Display*, Window, int, long, XEvent*);

void send(Window destination, long mask, XClientMessageEvent message) {
    static auto sendEvent = reinterpret_cast<SendEvent>(dlsym(RTLD_DEFAULT, "XSendEvent"));
    GdkDisplay* display = gdk_display_get_default();
    if (!sendEvent || !display) return;
    XEvent event{};
    event.xclient = message;
    sendEvent(gdk_x11_display_get_xdisplay(display), destination, False, mask, &event);
    // Xlib queues requests in the process; without the flush the event could wait there while the
    // test polls for its effect.
    gdk_display_flush(display);
}

Atom atom(const char* name) { return gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), name); }

// Xlib's property read, taken from the process like XSendEvent above.
using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                  unsigned long*, unsigned char**);
using Free = int (*)(void*);

// Whether the root window names a window manager's check window (_NET_SUPPORTING_WM_CHECK).
bool windowManagerAnnounced() {
    static auto getProperty = reinterpret_cast<GetWindowProperty>(dlsym(RTLD_DEFAULT, "XGetWindowProperty"));
    static auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "XFree"));
    GdkDisplay* display = gdk_display_get_default();
    if (!getProperty || !release || !display) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Length 1 asks for a single 32-bit item, one window id. A missing property also returns
    // Success, with type None and count 0, so the type and count have to be checked too.
    const int status = getProperty(gdk_x11_display_get_xdisplay(display), gdk_x11_get_default_root_xwindow(),
                                   atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format, &count,
                                   &remaining, &data);
    if (data) release(data);
    return status == Success && type == XA_WINDOW && count == 1;
}

// The 32-bit values of a list property of the window of that type (empty when it is missing).
std::vector<unsigned long> listProperty(unsigned long window, const char* property, Atom listType) {
    static auto getProperty = reinterpret_cast<GetWindowProperty>(dlsym(RTLD_DEFAULT, "XGetWindowProperty"));
    static auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "XFree"));
    GdkDisplay* display = gdk_display_get_default();
    if (!getProperty || !release || !display) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = getProperty(gdk_x11_display_get_xdisplay(display), window, atom(property), 0, 64, False,
                                   listType, &type, &format, &count, &remaining, &data);
    std::vector<unsigned long> values;
    // Xlib hands 32-bit items over as longs.
    if (status == Success && type == listType && format == 32 && data) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    // Xlib allocates the buffer even when the type does not match, so it is freed outside the
    // check, after the copy.
    if (data) release(data);
    return values;
}

// A 32-bit client message about the window.
XClientMessageEvent clientMessage(unsigned long window, const char* type, std::initializer_list<long> values) {
    // Zeroed first, so unused slots go out as 0. The message has five long slots, so values may
    // hold five at most.
    XClientMessageEvent message{};
    message.type = ClientMessage;
    message.window = window;
    message.message_type = atom(type);
    message.format = 32;
    int i = 0;
    for (long value : values) message.data.l[i++] = value;
    return message;
}

} // namespace

std::string run(const std::string& command) {
    // fgets stops after 255 characters, so longer lines arrive in pieces and are joined here. A
    // pipe that cannot be opened gives the same empty string as a command that prints nothing.
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// gtk_init_check reports a missing display as false, where gtk_init would end the process.
bool open() { return gtk_init_check(nullptr, nullptr); }

std::string textProperty(unsigned long window, const char* property) {
    static auto getProperty = reinterpret_cast<GetWindowProperty>(dlsym(RTLD_DEFAULT, "XGetWindowProperty"));
    static auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "XFree"));
    GdkDisplay* display = gdk_display_get_default();
    if (!getProperty || !release || !display) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = getProperty(gdk_x11_display_get_xdisplay(display), window, atom(property), 0, 256, False,
                                   XA_STRING, &type, &format, &count, &remaining, &data);
    std::string text;
    // The count is passed on because the text may hold NUL bytes in the middle, where a plain C
    // string would end.
    if (status == Success && type == XA_STRING && format == 8 && data)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data) release(data);
    return text;
}

// The title follows the opened project, so the main window is the one with the role "main".
unsigned long findMainWindow(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string command =
        "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '.*' 2>/dev/null";
    // The clock is read before each look, so a time-out of 0 answers 0 without a search.
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream windows(run(command));
        for (unsigned long id = 0; windows >> id;)
            if (textProperty(id, "WM_WINDOW_ROLE") == "main") return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

unsigned long findWindow(pid_t pid, const std::string& titlePattern, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The pattern stands in single quotes so that the shell hands characters such as ^, $ and * to
    // xdotool as they are.
    const std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '" +
                                titlePattern + "' 2>/dev/null";
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string output = run(command);
        // strtoul stops at the first newline, so of several matches the first one printed wins.
        if (!output.empty()) return std::strtoul(output.c_str(), nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

unsigned long findBoxBeside(pid_t pid, unsigned long mainWindow, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string command =
        "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^Lumora Pelvan2$' 2>/dev/null";
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream windows(run(command));
        for (unsigned long id = 0; windows >> id;)
            if (id != mainWindow) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

std::vector<unsigned long> shownWindowsOfType(pid_t pid, const char* type) {
    // One look without waiting: a menu that is not mapped yet is absent from the answer, so a
    // caller expecting one has to ask again.
    std::istringstream windows(
        run("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '.*' 2>/dev/null"));
    std::vector<unsigned long> found;
    for (unsigned long id = 0; windows >> id;) {
        const auto types = listProperty(id, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        if (std::find(types.begin(), types.end(), atom(type)) != types.end()) found.push_back(id);
    }
    return found;
}

std::optional<Geometry> geometry(unsigned long window) {
    // Asked afresh each time: GDK keeps the size of a window it knows from the first look.
    const std::string output = run("xdotool getwindowgeometry " + std::to_string(window) + " 2>/dev/null");
    Geometry g;
    const auto position = output.find("Position: ");
    const auto size = output.find("Geometry: ");
    // A window that is gone leaves the output empty, so both labels are missing. "Position: 10,20"
    // and "Geometry: 640x480" give {10, 20, 640, 480}.
    if (position == std::string::npos || size == std::string::npos) return std::nullopt;
    if (std::sscanf(output.c_str() + position, "Position: %d,%d", &g.x, &g.y) != 2) return std::nullopt;
    if (std::sscanf(output.c_str() + size, "Geometry: %dx%d", &g.width, &g.height) != 2) return std::nullopt;
    return g;
}

bool shownMaximised(unsigned long window) {
    const auto states = listProperty(window, "_NET_WM_STATE", XA_ATOM);
    const auto holds = [&](const char* name) {
        return std::find(states.begin(), states.end(), atom(name)) != states.end();
    };
    // EWMH keeps the two directions as separate states; a window stretched in one of them does not
    // count.
    return holds("_NET_WM_STATE_MAXIMIZED_VERT") && holds("_NET_WM_STATE_MAXIMIZED_HORZ");
}

Geometry screenSize() {
    GdkWindow* root = gdk_get_default_root_window();
    return {0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
}

void requestClose(unsigned long window) {
    // The message goes to the window itself: an event mask of zero makes the server deliver it to
    // the client that created the window.
    send(window, NoEventMask,
         clientMessage(window, "WM_PROTOCOLS", {static_cast<long>(atom("WM_DELETE_WINDOW")), CurrentTime}));
}

void requestMaximize(unsigned long window) {
    // Add both states, asked by an application (source 1).
    const auto message = clientMessage(window, "_NET_WM_STATE",
                                       {1, static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                                        static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ")), 1});
    // Sent to the root window, where a window manager listens for such requests; the message's own
    // window field says which window is meant. Without a window manager nothing acts on it.
    send(gdk_x11_get_default_root_xwindow(), SubstructureRedirectMask | SubstructureNotifyMask, message);
}

std::shared_ptr<GdkPixbuf> screenshot(unsigned long window) {
    const auto g = geometry(window);
    if (!g) return nullptr;
    // Pixels are read from the root window at the window's place on screen, so anything lying over
    // it is in the picture too.
    GdkPixbuf* image = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), g->x, g->y, g->width, g->height);
    if (!image) return nullptr;
    return std::shared_ptr<GdkPixbuf>(image, g_object_unref);
}

void savePng(const std::shared_ptr<GdkPixbuf>& image, const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    gdk_pixbuf_save(image.get(), file.c_str(), "png", nullptr, nullptr);
}

unsigned pixel(const std::shared_ptr<GdkPixbuf>& image, int x, int y) {
    const guchar* data = gdk_pixbuf_get_pixels(image.get());
    // Rows may be padded, so the step between them is the rowstride, not width times channels.
    // With 3 channels and a rowstride of 12, pixel (2, 1) starts at byte 1 * 12 + 2 * 3 = 18. The
    // caller keeps x and y inside the image.
    const guchar* p = data + y * gdk_pixbuf_get_rowstride(image.get()) + x * gdk_pixbuf_get_n_channels(image.get());
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
}

bool near(unsigned colour, unsigned expected, int tolerance) {
    // Compares blue, green and red in turn. With tolerance 2, 0x102030 is near 0x112230
    // (differences 1, 2 and 0) but not 0x102330, whose green differs by 3.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = (colour >> shift) & 0xFF;
        const int b = (expected >> shift) & 0xFF;
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

WindowManager::WindowManager() {
    const std::string path = run("command -v openbox");
    if (path.empty()) return;
    char program[] = "openbox";
    char option[] = "--sm-disable";
    char* argv[] = {program, option, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // After a failed spawn the child id is unspecified, so it goes back to -1, which running() and
    // the destructor take as no child.
    if (posix_spawnp(&pid_, "openbox", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) return;
    // Windows mapped before it takes over the root window would stay unmanaged: wait until it
    // announces itself there, as every EWMH window manager does once it manages the screen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!windowManagerAnnounced() && std::chrono::steady_clock::now() < deadline) {
        // WNOHANG makes this a check, not a wait. A child that ended early is reaped here and its
        // id dropped, since the system may give that number to another process, which the
        // destructor would then signal.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the end, so no zombie stays behind.
    waitpid(pid_, &status, 0);
}

} // namespace TestSupport::X
