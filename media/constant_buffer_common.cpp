/*
 * Keeps a shader's parameters in one uniform buffer: create fixes its size, update rewrites all of
 * it, and bind puts it on a slot for the draws that follow.
 */
#include "media/constant_buffer_common.h"

#include "media/direct3d_service.h"
#include "platform/gl/gl_calls.h"

namespace Media {

ConstantBufferCommon::~ConstantBufferCommon() {
    if (buffer_ && Direct3DService::exists()) {
        auto lock = Direct3DService::get().lock();
        buffer_.reset();
    }
}

void ConstantBufferCommon::create(const void* data, std::size_t size) {
    auto lock = Direct3DService::get().lock();
    GLuint id = 0;
    glCreateBuffers(1, &id);
    buffer_.reset(id);
    // This storage cannot be resized, and the dynamic flag is what permits the
    // glNamedBufferSubData call in update.
    glNamedBufferStorage(id, static_cast<GLsizeiptr>(size), data, GL_DYNAMIC_STORAGE_BIT);
    Gl::checkError("glNamedBufferStorage", "Media::ConstantBufferCommon::create");
    bytes_ = size;
}

void ConstantBufferCommon::update(const void* data) {
    auto lock = Direct3DService::get().lock();
    glNamedBufferSubData(buffer_.get(), 0, static_cast<GLsizeiptr>(bytes_), data);
}

// Takes no lock, so the caller must already hold the GPU lock.
void ConstantBufferCommon::bind(unsigned slot) const { glBindBufferBase(GL_UNIFORM_BUFFER, slot, buffer_.get()); }

void ConstantBufferCommon::unbind(unsigned slot) { glBindBufferBase(GL_UNIFORM_BUFFER, slot, 0); }

} // namespace Media
