#pragma once
// Binds that the bind cache guards go through these counted calls, so that tests can see how many
// GL calls a sequence of draws really issued. Also the one place that turns a GL error into an
// exception.
#include <epoxy/gl.h>

#include <string_view>

namespace Gl {

// Counts of the counted calls since the last reset, by GL name ("glUseProgramStages", ...).
long long callCount(std::string_view name);
void resetCallCounts();
void countCall(std::string_view name);

// Throws the library-error exception for `call` at `place` when GL reports an error.
void checkError(std::string_view call, std::string_view place);

// Counted binds.
void useProgramStages(GLuint pipeline, GLbitfield stages, GLuint program);
void bindFramebuffer(GLuint framebuffer);
void bindVertexArray(GLuint vertexArray);
void bindSampler(GLuint unit, GLuint sampler);

} // namespace Gl
