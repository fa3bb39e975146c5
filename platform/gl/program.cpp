/*
 * Builds separable single-stage programs from SPIR-V words, from GLSL text or from bytes saved
 * after an earlier link. The SPIR-V and GLSL routes make a shader object and share one link step,
 * and they throw with the driver's log on failure. The binary routes report failure as an empty
 * value instead, so a caller can fall back to linking. Translation to GLSL makes no GL calls; the
 * rest needs a current context on the calling thread.
 */
#include "platform/gl/program.h"

#include "foundation/exception.h"

#include <epoxy/gl.h>

#include <cstring>

#include <spirv_cross/spirv_cross_c.h>

namespace Gl {
namespace {

GLenum shaderType(ShaderStage stage) {
    switch (stage) {
    case ShaderStage::Vertex: return GL_VERTEX_SHADER;
    case ShaderStage::Fragment: return GL_FRAGMENT_SHADER;
    case ShaderStage::Compute: return GL_COMPUTE_SHADER;
    }
    return GL_FRAGMENT_SHADER;
}

// The info log of a shader or (when `isProgram`) a program object.
std::string infoLog(GLuint object, bool isProgram) {
    // GL counts the terminating zero in the length and reports 0 when there is no log, so the
    // buffer gets at least one byte. A log of "abc" gives length 4, and returning through c_str()
    // drops the zero again.
    GLint length = 0;
    (isProgram ? glGetProgramiv : glGetShaderiv)(object, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    (isProgram ? glGetProgramInfoLog : glGetShaderInfoLog)(object, length, nullptr, text.data());
    return text.c_str();
}

std::string shaderLog(GLuint shader) { return infoLog(shader, false); }
std::string programLog(GLuint program) { return infoLog(program, true); }

// Separability and the retrievable hint take effect at link time, so both are set before
// glLinkProgram. Detaching afterwards lets the shader object really go when the caller's Shader is
// destroyed, since GL keeps a deleted shader alive while it is attached. On a throw, Program's
// destructor deletes the failed program after its log has been read.
Program link(const Shader& shader, std::string_view place) {
    Program program(glCreateProgram());
    glProgramParameteri(program.get(), GL_PROGRAM_SEPARABLE, GL_TRUE);
    // The linked program may be kept on disk (programBinary).
    glProgramParameteri(program.get(), GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(program.get(), shader.get());
    glLinkProgram(program.get());
    glDetachShader(program.get(), shader.get());
    GLint linked = GL_FALSE;
    glGetProgramiv(program.get(), GL_LINK_STATUS, &linked);
    if (!linked) {
        throw System::buildLibraryErrorException("glLinkProgram", place, 0, programLog(program.get()));
    }
    return program;
}

} // namespace

Program linkSpirv(ShaderStage stage, const std::vector<std::uint32_t>& words, const std::string& entryPoint,
                  std::string_view place) {
    Shader shader(glCreateShader(shaderType(stage)));
    GLuint id = shader.get();
    // The size is in bytes: 100 words are passed as 400.
    glShaderBinary(1, &id, GL_SHADER_BINARY_FORMAT_SPIR_V, words.data(), static_cast<GLsizei>(words.size() * 4));
    // For SPIR-V this takes the place of glCompileShader: it picks the entry point and sets the
    // compile status read below. With no constants given, specialization constants keep the
    // module's defaults.
    glSpecializeShader(shader.get(), entryPoint.c_str(), 0, nullptr, nullptr);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        throw System::buildLibraryErrorException("glSpecializeShader", place, 0, shaderLog(shader.get()));
    }
    return link(shader, place);
}

Program linkGlsl(ShaderStage stage, const std::string& text, std::string_view place) {
    Shader shader(glCreateShader(shaderType(stage)));
    const char* source = text.c_str();
    // A null length array makes GL read up to the terminating zero, which c_str() guarantees.
    glShaderSource(shader.get(), 1, &source, nullptr);
    glCompileShader(shader.get());
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        throw System::buildLibraryErrorException("glCompileShader", place, 0, shaderLog(shader.get()));
    }
    return link(shader, place);
}

namespace {

// Whether a uniform of the program has no name. Mesa's software driver writes every uniform's name
// into a program binary and crashes on a missing one, which a program linked from SPIR-V may have
// (a sampler without a debug name): such a program is linked again at each start instead.
bool hasNamelessUniform(std::uint32_t program) {
    GLint count = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    const GLenum property = GL_NAME_LENGTH;
    for (GLint index = 0; index < count; ++index) {
        GLint length = 0;
        glGetProgramResourceiv(program, GL_UNIFORM, static_cast<GLuint>(index), 1, &property, 1, nullptr, &length);
        if (length <= 1) return true; // the terminating zero alone
    }
    return false;
}

} // namespace

std::string programBinary(std::uint32_t program) {
    if (hasNamelessUniform(program)) return {};
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return {};
    // The format is stored ahead of the driver's bytes because glProgramBinary needs it back. With
    // a 4-byte GLenum and a reported length of 1000, the buffer holds 1004 bytes; if the driver
    // then writes only 900, it is cut to 904.
    std::string bytes(sizeof(GLenum) + static_cast<std::size_t>(length), '\0');
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, bytes.data() + sizeof(GLenum));
    if (written <= 0 || glGetError() != GL_NO_ERROR) return {};
    bytes.resize(sizeof(GLenum) + static_cast<std::size_t>(written));
    std::memcpy(bytes.data(), &format, sizeof(GLenum));
    return bytes;
}

Program loadProgramBinary(std::string_view bytes) {
    // Bytes that hold no more than the format have no program data to load.
    if (bytes.size() <= sizeof(GLenum)) return Program();
    GLenum format = 0;
    // Copied rather than read through a cast pointer, as the view may start at any alignment.
    std::memcpy(&format, bytes.data(), sizeof(GLenum));
    Program program(glCreateProgram());
    glProgramParameteri(program.get(), GL_PROGRAM_SEPARABLE, GL_TRUE);
    glProgramBinary(program.get(), format, bytes.data() + sizeof(GLenum),
                    static_cast<GLsizei>(bytes.size() - sizeof(GLenum)));
    GLint linked = GL_FALSE;
    glGetProgramiv(program.get(), GL_LINK_STATUS, &linked);
    // A refused binary raises GL_INVALID_ENUM for a format the driver no longer offers.
    while (glGetError() != GL_NO_ERROR) {}
    // Name cannot be copied, so the move is required here. When the load was refused, the local
    // program still owns its GL name and deletes it on return.
    return linked ? std::move(program) : Program();
}

std::string translateToGlsl(const std::vector<std::uint32_t>& words, std::string_view place) {
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        throw System::buildLibraryErrorException("spvc_context_create", place, 0, "SPIRV-Cross");
    }
    // The parsed module, compiler, options and output text all belong to the context, so
    // destroying it on every way out, throws included, frees them together.
    struct Release {
        spvc_context context;
        ~Release() { spvc_context_destroy(context); }
    } release{context};
    // Builds the exception while the context still exists, because the error string lives inside
    // it.
    auto fail = [&](const char* call) {
        return System::buildLibraryErrorException(call, place, 0, spvc_context_get_last_error_string(context));
    };
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(context, words.data(), words.size(), &ir) != SPVC_SUCCESS) {
        throw fail("spvc_context_parse_spirv");
    }
    spvc_compiler compiler = nullptr;
    // Taking ownership hands the parsed module to the compiler without a copy; `ir` must not be
    // used after this.
    if (spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
        SPVC_SUCCESS) {
        throw fail("spvc_context_create_compiler");
    }
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    // Desktop GLSL 4.50 matches the 4.5 core context, and separate shader objects suit the
    // separable programs that linkGlsl makes.
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, options);
    const char* source = nullptr;
    if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS) {
        throw fail("spvc_compiler_compile");
    }
    // The returned std::string copies the text before `release` destroys the context that owns it.
    return source;
}

} // namespace Gl
