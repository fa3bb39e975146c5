#include "tests/effect/gpu_support.h"

namespace EffectTest {

Media::Direct3DService& gpu() {
    static Media::Direct3DService& service = Media::Direct3DService::create();
    return service;
}

Media::DrawResources& drawResources() {
    gpu();
    static Media::DrawResources& resources = Media::DrawResources::create();
    return resources;
}

} // namespace EffectTest
