#pragma once
// Owned GL object names, held as opaque numbers so that the headers that keep them need no GL
// declarations. The owner deletes them while the context is current (under the GPU lock).
#include <cstdint>
#include <utility>

namespace Gl {

template <void (*Delete)(std::uint32_t)>
class Name {
public:
    Name() = default;
    explicit Name(std::uint32_t id) : id_(id) {}
    ~Name() { reset(); }
    Name(Name&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    Name& operator=(Name&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;

    std::uint32_t get() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void reset(std::uint32_t next = 0) {
        if (id_ != 0) {
            Delete(id_);
        }
        id_ = next;
    }

private:
    std::uint32_t id_ = 0;
};

namespace detail {
void deleteTexture(std::uint32_t id);
void deleteBuffer(std::uint32_t id);
void deleteFramebuffer(std::uint32_t id);
void deleteSampler(std::uint32_t id);
void deleteVertexArray(std::uint32_t id);
void deleteProgramPipeline(std::uint32_t id);
void deleteProgram(std::uint32_t id);
void deleteShader(std::uint32_t id);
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
