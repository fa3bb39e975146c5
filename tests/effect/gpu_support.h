#pragma once
// The GPU service and the shared draw states for the framework's tests: made once, on llvmpipe
// through EGL, and kept until the program ends.
#include "media/direct3d_instance.h"

namespace EffectTest {

Media::Direct3DService& gpu();
Media::DrawResources& drawResources();

} // namespace EffectTest
