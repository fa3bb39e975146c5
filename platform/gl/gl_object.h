#pragma once
// Owned GL object names. The owner deletes them while the context is current (under the GPU lock).
#include <epoxy/gl.h>

#include <utility>

namespace Gl {

template <void (*Delete)(GLuint)>
class Name {
public:
    Name() = default;
    explicit Name(GLuint id) : id(id) {}
    ~Name() { reset(); }
    Name(Name&& other) noexcept : id(std::exchange(other.id, 0)) {}
    Name& operator=(Name&& other) noexcept {
        if (this != &other) {
            reset();
            id = std::exchange(other.id, 0);
        }
        return *this;
    }
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;

    GLuint get() const { return id; }
    explicit operator bool() const { return id != 0; }
    void reset(GLuint next = 0) {
        if (id != 0) {
            Delete(id);
        }
        id = next;
    }

private:
    GLuint id = 0;
};

namespace detail {
inline void deleteTexture(GLuint id) { glDeleteTextures(1, &id); }
inline void deleteBuffer(GLuint id) { glDeleteBuffers(1, &id); }
inline void deleteFramebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
inline void deleteSampler(GLuint id) { glDeleteSamplers(1, &id); }
inline void deleteVertexArray(GLuint id) { glDeleteVertexArrays(1, &id); }
inline void deleteProgramPipeline(GLuint id) { glDeleteProgramPipelines(1, &id); }
inline void deleteProgram(GLuint id) { glDeleteProgram(id); }
inline void deleteShader(GLuint id) { glDeleteShader(id); }
} // namespace detail

using Texture = Name<detail::deleteTexture>;
using Buffer = Name<detail::deleteBuffer>;
using Framebuffer = Name<detail::deleteFramebuffer>;
using Sampler = Name<detail::deleteSampler>;
using VertexArray = Name<detail::deleteVertexArray>;
using ProgramPipeline = Name<detail::deleteProgramPipeline>;
using Program = Name<detail::deleteProgram>;
using Shader = Name<detail::deleteShader>;

} // namespace Gl
