#pragma once
// One OpenGL 4.5 core context on an EGL display that needs no window system: Mesa's surfaceless
// platform, or the device platform where a vendor driver offers it. The context is current on at
// most one thread at a time; the owner makes it current and releases it around each use. Where the
// display allows, a release does not flush: work that another context is to see is flushed (a fence
// and glFlush) where it is handed over.
#include <memory>
#include <string>

namespace Gl {

class Context {
public:
    Context(); // throws when no 4.5 core context can be made
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // A second context on the same display whose textures, buffers and fences are those of `main`,
    // for work on another thread at the same time. It borrows the display: it goes before `main`.
    static std::unique_ptr<Context> sharingObjectsWith(const Context& main);

    void makeCurrent(); // on the calling thread
    void releaseCurrent(); // from the calling thread

    bool hasExtension(const char* name) const;
    std::string renderer() const; // "GL_RENDERER | GL_VERSION", read while current

private:
    Context(void* display, void* context) : display_(display), context_(context), ownsDisplay_(false) {}

    void* display_ = nullptr; // EGLDisplay
    void* context_ = nullptr; // EGLContext
    bool ownsDisplay_ = true;
};

} // namespace Gl
