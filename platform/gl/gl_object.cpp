/*
 * Gives the Name template one plain function per kind of GL object, to call when an owned name is
 * replaced or destroyed.
 */
#include "platform/gl/gl_object.h"

#include <epoxy/gl.h>

#include <type_traits>

namespace Gl::detail {

// The delete calls below pass a std::uint32_t's address as a const GLuint*, which needs identical
// types.
static_assert(std::is_same_v<GLuint, std::uint32_t>, "GL names are held as 32-bit numbers");

void deleteTexture(std::uint32_t id) { glDeleteTextures(1, &id); }
void deleteBuffer(std::uint32_t id) { glDeleteBuffers(1, &id); }
void deleteFramebuffer(std::uint32_t id) { glDeleteFramebuffers(1, &id); }
void deleteSampler(std::uint32_t id) { glDeleteSamplers(1, &id); }
void deleteVertexArray(std::uint32_t id) { glDeleteVertexArrays(1, &id); }
void deleteProgramPipeline(std::uint32_t id) { glDeleteProgramPipelines(1, &id); }
void deleteProgram(std::uint32_t id) { glDeleteProgram(id); }
void deleteShader(std::uint32_t id) { glDeleteShader(id); }

} // namespace Gl::detail
