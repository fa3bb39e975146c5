// The camera guides (grid, target axes, frustum): tested against the camera's depth image,
// translucent lines joining its transparency layer as the objects do.
layout(location = 0) in vec2 TEXCOORD0;
layout(binding = 1, r32f) coherent uniform image2D depthBuffer;
layout(binding = 2, rgba16f) coherent uniform image2D transparentBuffer;
layout(binding = 3, r32f) coherent uniform image2D transparentDepthBuffer;
layout(std140, binding = 0) uniform constant0 {
    vec4 color;
};
layout(location = 0) out vec4 SV_Target;

// How far x lies outside 0 .. 1.
float outside(float x) {
    return (max(x, 1.0) - 1.0) - min(x, 0.0);
}

void main() {
    ivec2 p = pixelPosition();
    float depth = 51.2 / gl_FragCoord.z;
    float diff = imageLoad(depthBuffer, p).x - depth + 0.5;
    if (diff <= 0.0) {
        discard; // behind a drawn object
    }
    vec2 t = TEXCOORD0;
    vec2 dx = dFdx(t);
    vec2 dy = dFdy(t);
    float su = outside(t.x - dx.x) + outside(t.x + dx.x) + outside(t.x - dy.x) + outside(t.x + dy.x);
    float sv = outside(t.y - dx.y) + outside(t.y + dx.y) + outside(t.y - dy.y) + outside(t.y + dy.y);
    float coverage = max(1.0 - abs(sv - su), 0.0);
    vec4 c = color * coverage * (1.0 - min(depth * 0.000001, 1.0));
    if (diff < 1.0) {
        SV_Target = c * diff; // soft where the line meets a surface
        return;
    }
    float layerDepth = imageLoad(transparentDepthBuffer, p).x;
    if (c.a < 0.99) {
        if (c.a >= 0.001) {
            vec4 layer = imageLoad(transparentBuffer, p);
            if (layerDepth >= depth) {
                imageStore(transparentDepthBuffer, p, vec4(depth));
                layer = c + layer * (1.0 - c.a);
            } else {
                layer = layer + c * (1.0 - layer.a);
            }
            imageStore(transparentBuffer, p, layer);
        }
        discard; // translucent guides reach the frame through the transparency layer
    }
    if (depth < layerDepth) {
        imageStore(transparentDepthBuffer, p, vec4(depth));
        imageStore(transparentBuffer, p, vec4(0.0));
    }
    imageStore(depthBuffer, p, vec4(depth));
    SV_Target = c;
}
