#include "platform/gl/shader_compiler.h"

#include "foundation/large_pages.h"

#include <shaderc/shaderc.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace Gl {
namespace {

namespace fs = std::filesystem;

// Each resolved include owns its name and text until shaderc releases it.
struct IncludeResult {
    shaderc_include_result result{};
    std::string name;
    std::string content;
};

struct IncludeContext {
    fs::path root; // canonical folder of the top-level source; empty when it has none
};

bool isInside(const fs::path& root, const fs::path& candidate) {
    auto rootIt = root.begin();
    auto it = candidate.begin();
    for (; rootIt != root.end(); ++rootIt, ++it) {
        if (it == candidate.end() || *it != *rootIt) {
            return false;
        }
    }
    return true;
}

shaderc_include_result* refuse(const std::string& requested) {
    auto* include = new IncludeResult;
    include->content = "include \"" + requested + "\" is outside the shader's folder or missing";
    include->result.content = include->content.data();
    include->result.content_length = include->content.size();
    include->result.user_data = include;
    return &include->result;
}

shaderc_include_result* resolveInclude(void* userData, const char* requested, int /*type*/, const char* requesting,
                                       size_t /*depth*/) {
    const auto& context = *static_cast<IncludeContext*>(userData);
    fs::path request(requested);
    if (context.root.empty() || request.is_absolute()) {
        return refuse(requested);
    }
    // Relative to the including file, which is itself inside the root.
    fs::path base = fs::path(requesting).parent_path();
    if (base.empty() || !isInside(context.root, fs::weakly_canonical(base))) {
        base = context.root;
    }
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(base / request, error);
    if (error || !isInside(context.root, resolved) || !fs::is_regular_file(resolved, error)) {
        return refuse(requested);
    }
    std::ifstream file(resolved, std::ios::binary);
    if (!file) {
        return refuse(requested);
    }
    std::ostringstream text;
    text << file.rdbuf();
    auto* include = new IncludeResult;
    include->name = resolved.string();
    include->content = text.str();
    include->result.source_name = include->name.data();
    include->result.source_name_length = include->name.size();
    include->result.content = include->content.data();
    include->result.content_length = include->content.size();
    include->result.user_data = include;
    return &include->result;
}

void releaseInclude(void* /*userData*/, shaderc_include_result* result) {
    delete static_cast<IncludeResult*>(result->user_data);
}

shaderc_shader_kind kindOf(ShaderStage stage) {
    switch (stage) {
    case ShaderStage::Vertex: return shaderc_vertex_shader;
    case ShaderStage::Fragment: return shaderc_fragment_shader;
    case ShaderStage::Compute: return shaderc_compute_shader;
    }
    return shaderc_fragment_shader;
}

struct CompilerDeleter {
    void operator()(shaderc_compiler* compiler) const { shaderc_compiler_release(compiler); }
};
struct OptionsDeleter {
    void operator()(shaderc_compile_options* options) const { shaderc_compile_options_release(options); }
};
struct ResultDeleter {
    void operator()(shaderc_compilation_result* result) const { shaderc_result_release(result); }
};

// The compiler, and with it glslang's tables of built-in declarations (about 20 MB), stays while
// shaders come in a burst (a render's first frame, a script's shaders) and goes once none has been
// compiled for a moment (a render's compiles lie a few milliseconds apart, and the render's own
// memory grows soon after them): rebuilding the tables for every shader made each compile several times
// slower, and keeping them for the whole process kept their memory for good.
class CompilerKeeper {
public:
    static constexpr auto idle = std::chrono::milliseconds(30);

    ~CompilerKeeper() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (releaser_.joinable()) releaser_.join();
    }

    // The compiler, kept until the matching release (compiling through it is thread-safe).
    shaderc_compiler* acquire() {
        std::lock_guard lock(mutex_);
        if (!compiler_) compiler_.reset(shaderc_compiler_initialize());
        ++users_;
        if (!releaser_.joinable()) releaser_ = std::thread([this] { releaseWhenIdle(); });
        return compiler_.get();
    }

    void release() {
        {
            std::lock_guard lock(mutex_);
            --users_;
            lastUse_ = std::chrono::steady_clock::now();
        }
        wake_.notify_all();
    }

    bool kept() {
        std::lock_guard lock(mutex_);
        return compiler_ != nullptr;
    }

private:
    // Runs on its own thread from the first compile to the end of the process.
    void releaseWhenIdle() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!compiler_ || users_ > 0) {
                wake_.wait(lock);
            } else if (const auto due = lastUse_ + idle; std::chrono::steady_clock::now() < due) {
                wake_.wait_until(lock, due);
            } else {
                compiler_.reset();
                lock.unlock();
                // The tables are many small blocks spread over the heaps.
                System::releaseFreeHeap();
                lock.lock();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<shaderc_compiler, CompilerDeleter> compiler_;
    int users_ = 0;
    std::chrono::steady_clock::time_point lastUse_;
    bool stopping_ = false;
    std::thread releaser_;
};

CompilerKeeper& compilerKeeper() {
    static CompilerKeeper keeper;
    return keeper;
}

struct CompilerLease {
    CompilerLease() : compiler(compilerKeeper().acquire()) {}
    ~CompilerLease() { compilerKeeper().release(); }
    CompilerLease(const CompilerLease&) = delete;
    CompilerLease& operator=(const CompilerLease&) = delete;
    shaderc_compiler* compiler;
};

} // namespace

bool shaderCompilerKept() { return compilerKeeper().kept(); }

std::uint64_t spirvCompilerVersion() {
    unsigned int version = 0, revision = 0;
    shaderc_get_spv_version(&version, &revision);
    return (static_cast<std::uint64_t>(version) << 32) | revision;
}

CompileOutput compileShader(ShaderLanguage language, ShaderStage stage, std::string_view sourceName,
                            std::string_view text, std::string_view entryPoint) {
    std::unique_ptr<shaderc_compile_options, OptionsDeleter> options(shaderc_compile_options_initialize());
    shaderc_compile_options* o = options.get();
    shaderc_compile_options_set_target_env(o, shaderc_target_env_opengl, shaderc_env_version_opengl_4_5);
    shaderc_compile_options_set_warnings_as_errors(o);
    if (language == ShaderLanguage::Hlsl) {
        shaderc_compile_options_set_source_language(o, shaderc_source_language_hlsl);
        shaderc_compile_options_set_hlsl_offsets(o, true);
        shaderc_compile_options_set_hlsl_io_mapping(o, true);
        // Semantic names travel as decorations, so inputs and outputs can be placed by them.
        shaderc_compile_options_set_hlsl_functionality1(o, true);
        shaderc_compile_options_set_optimization_level(o, shaderc_optimization_level_performance);
    } else {
        shaderc_compile_options_set_source_language(o, shaderc_source_language_glsl);
        // Kept unoptimised so that variable names survive: they name the interface of GLSL shaders.
        shaderc_compile_options_set_optimization_level(o, shaderc_optimization_level_zero);
    }
    IncludeContext includes;
    fs::path folder = fs::path(std::string(sourceName)).parent_path();
    std::error_code error;
    if (!folder.empty() && fs::is_directory(folder, error)) {
        includes.root = fs::canonical(folder, error);
    }
    shaderc_compile_options_set_include_callbacks(o, resolveInclude, releaseInclude, &includes);

    std::string name(sourceName.empty() ? std::string_view("shader") : sourceName);
    std::string entry(entryPoint);
    const CompilerLease lease;
    std::unique_ptr<shaderc_compilation_result, ResultDeleter> result(shaderc_compile_into_spv(
        lease.compiler, text.data(), text.size(), kindOf(stage), name.c_str(), entry.c_str(), o));
    CompileOutput output;
    if (const char* message = shaderc_result_get_error_message(result.get())) {
        output.message = message;
    }
    if (shaderc_result_get_compilation_status(result.get()) != shaderc_compilation_status_success) {
        if (output.message.empty()) {
            output.message = "compilation failed";
        }
        return output;
    }
    const auto* bytes = reinterpret_cast<const std::uint32_t*>(shaderc_result_get_bytes(result.get()));
    output.words.assign(bytes, bytes + shaderc_result_get_length(result.get()) / 4);
    output.succeeded = true;
    return output;
}

} // namespace Gl
