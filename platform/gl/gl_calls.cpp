/*
 * Wraps a few GL binds so that each adds one to a process-wide tally under its GL name before the
 * call is issued. One mutex guards the tally, so counting, reading and resetting may happen on
 * different threads. Error checking stands apart: the binds don't run it, so a bind that fails is
 * still counted and its error waits in the GL queue for a later checkError.
 */
#include "platform/gl/gl_calls.h"

#include "foundation/exception.h"

#include <map>
#include <mutex>
#include <string>

namespace Gl {
namespace {

std::mutex countsMutex;
// std::less<> lets find take a string_view directly; countCall builds a std::string only when the
// name is not in the map yet.
std::map<std::string, long long, std::less<>> counts;

const char* errorName(GLenum code) {
    switch (code) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    // checkError passes the numeric code along with this text, so an unlisted error can still be
    // identified.
    default: return "GL error";
    }
}

} // namespace

long long callCount(std::string_view name) {
    std::lock_guard lock(countsMutex);
    auto found = counts.find(name);
    return found == counts.end() ? 0 : found->second;
}

void resetCallCounts() {
    std::lock_guard lock(countsMutex);
    counts.clear();
}

void countCall(std::string_view name) {
    std::lock_guard lock(countsMutex);
    auto found = counts.find(name);
    if (found == counts.end()) {
        counts.emplace(std::string(name), 1);
    } else {
        ++found->second;
    }
}

void checkError(std::string_view call, std::string_view place) {
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) {
        return;
    }
    // Later errors in the queue belong to the same failure; drain them.
    while (glGetError() != GL_NO_ERROR) {}
    throw System::buildLibraryErrorException(call, place, static_cast<long long>(code), errorName(code));
}

void useProgramStages(GLuint pipeline, GLbitfield stages, GLuint program) {
    countCall("glUseProgramStages");
    glUseProgramStages(pipeline, stages, program);
}

void bindFramebuffer(GLuint framebuffer) {
    countCall("glBindFramebuffer");
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void bindVertexArray(GLuint vertexArray) {
    countCall("glBindVertexArray");
    glBindVertexArray(vertexArray);
}

void bindSampler(GLuint unit, GLuint sampler) {
    countCall("glBindSampler");
    glBindSampler(unit, sampler);
}

} // namespace Gl
