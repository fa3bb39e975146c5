// The transparency layer laid over the frame where it lies in front of the opaque surface.
// Follows builtin_image.glsl.
layout(binding = 1, r32f) uniform image2D depthBuffer;
layout(binding = 2, rgba16f) uniform image2D transparentBuffer;
layout(binding = 3, r32f) uniform image2D transparentDepthBuffer;

layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    if (!(imageLoad(transparentDepthBuffer, p).x < imageLoad(depthBuffer, p).x)) {
        discard;
    }
    SV_Target = imageLoad(transparentBuffer, p);
}
