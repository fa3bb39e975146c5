#include "platform/gl/gl_context.h"

#include "foundation/exception.h"
#include "foundation/format.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <array>

namespace Gl {
namespace {

constexpr const char* place = "Gl::Context::Context";

System::Exception eglError(const char* call, const char* where = place) {
    EGLint code = eglGetError();
    return System::buildLibraryErrorException(call, where, code, System::format("EGL error 0x%04X", code));
}

EGLDisplay openDisplay() {
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) {
        throw System::buildLibraryErrorException("eglGetPlatformDisplay", place, 0, "EGL_EXT_platform_base missing");
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        throw eglError("eglGetPlatformDisplay");
    }
    return display;
}

// A 4.5 core context. Where the display allows, letting go of the context does not flush it: a
// thread takes and releases the context around every object it draws, and a flush at each release
// made each draw a pass of its own through the software rasteriser's threads (a wait for all of
// them) instead of one pass per frame. Work another context reads is flushed by a fence and
// glFlush where it is handed over; work this context reads back itself flushes anyway.
std::array<EGLint, 9> coreAttributes(EGLDisplay display) {
    std::array<EGLint, 9> attributes{EGL_CONTEXT_MAJOR_VERSION,
                                     4,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE,
                                     EGL_NONE,
                                     EGL_NONE};
    if (epoxy_has_egl_extension(display, "EGL_KHR_context_flush_control")) {
        attributes[6] = EGL_CONTEXT_RELEASE_BEHAVIOR_KHR;
        attributes[7] = EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR;
    }
    return attributes;
}

} // namespace

Context::Context() {
    EGLDisplay egl = openDisplay();
    EGLint major = 0, minor = 0;
    if (!eglInitialize(egl, &major, &minor)) {
        throw eglError("eglInitialize");
    }
    display_ = egl;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        System::Exception error = eglError("eglBindAPI");
        eglTerminate(egl);
        throw error;
    }
    const auto attributes = coreAttributes(egl);
    EGLContext created = eglCreateContext(egl, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes.data());
    if (created == EGL_NO_CONTEXT) {
        System::Exception error = eglError("eglCreateContext");
        eglTerminate(egl);
        throw error;
    }
    context_ = created;
}

std::unique_ptr<Context> Context::sharingObjectsWith(const Context& main) {
    constexpr const char* sharePlace = "Gl::Context::sharingObjectsWith";
    // The API is chosen per thread, and a sharing context is made on the thread that will use it.
    if (!eglBindAPI(EGL_OPENGL_API)) throw eglError("eglBindAPI", sharePlace);
    const auto attributes = coreAttributes(main.display_);
    EGLContext created = eglCreateContext(main.display_, EGL_NO_CONFIG_KHR, main.context_, attributes.data());
    if (created == EGL_NO_CONTEXT) throw eglError("eglCreateContext", sharePlace);
    return std::unique_ptr<Context>(new Context(main.display_, created));
}

Context::~Context() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    if (ownsDisplay_) eglTerminate(display_);
}

void Context::makeCurrent() {
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        EGLint code = eglGetError();
        throw System::buildLibraryErrorException("eglMakeCurrent", "Gl::Context::makeCurrent", code,
                                                 System::format("EGL error 0x%04X", code));
    }
}

void Context::releaseCurrent() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

bool Context::hasExtension(const char* name) const { return epoxy_has_gl_extension(name); }

std::string Context::renderer() const {
    auto text = [](GLenum name) {
        const GLubyte* value = glGetString(name);
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    return text(GL_RENDERER) + " | " + text(GL_VERSION);
}

} // namespace Gl
