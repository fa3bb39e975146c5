#pragma once
// What every GPU effect, work-image user and output stage reaches: the GPU service, the built-in
// shaders and the shared state lists. DrawResources is the member of the shared draw resources
// (Resource::ResourceService) that holds them: one object, made after the GPU service and freed
// before it. Tests and tools without the shared resources create it on its own.
#include "media/builtin_shader_set.h"
#include "media/direct3d_service.h"
#include "media/draw_state_lists.h"

#include "foundation/service.h"

namespace Media {

class DrawResources {
public:
    // A process-wide service (System::Service); the GPU service must exist.
    static DrawResources& acquire() { return System::Service<DrawResources>::acquire(); }
    static void release() { System::Service<DrawResources>::release(); }
    static DrawResources& get() { return System::Service<DrawResources>::get(); }
    static bool exists() { return System::Service<DrawResources>::exists(); }

    // In the order they are built: the states are made on first use, the shaders now.
    Shader::SamplerStateList samplerStates;
    Shader::BlendStateList blendStates;
    Shader::RasterizerStateList rasterizerStates;
    Shader::BuiltinShaderSet shaders;

    DrawResources(const DrawResources&) = delete;
    DrawResources& operator=(const DrawResources&) = delete;

private:
    friend class System::Service<DrawResources>;
    DrawResources();
    ~DrawResources() = default;
};

class Direct3DInstance {
public:
    Direct3DInstance();
    explicit Direct3DInstance(DrawResources& resources, Direct3DService& service = Direct3DService::get());

    Shader::BuiltinShaderSet& shaders;
    Shader::SamplerStateList& samplerStates;
    Shader::BlendStateList& blendStates;
    Shader::RasterizerStateList& rasterizerStates;
    Direct3DService& service;
};

} // namespace Media
