// Noise: the factor m by which the image is multiplied (through the blend state), from moving
// fractal value noise over the smooth noise image, or for type 3 from the shuffled ramp.
layout(binding = 0) uniform sampler2D noise;
layout(std140, binding = 0) uniform constant0 {
    vec3 step; // added to (P, z) between octaves
    int type;
    vec2 offset;
    vec2 cycle;
    float accelerate; // z, the change over time
    float level;
    float limit;
    float limitRatio;
} parameters; // named: `step` is also a built-in function
layout(location = 0) out vec4 SV_Target;

const float PI = 3.141592653589793;

float corner(ivec3 c) {
    return texelFetch(noise, ivec2((c.x + 79 * c.z) & 255, (c.y + 79 * c.z) & 255), 0).r;
}

// Value noise of one octave: the lattice corners around q blended by raised cosines.
float octave(vec3 q) {
    vec3 cell = floor(q);
    vec3 w = (1.0 - cos(PI * (q - cell))) * 0.5;
    ivec3 c = ivec3(cell);
    float near = mix(mix(corner(c), corner(c + ivec3(1, 0, 0)), w.x),
                     mix(corner(c + ivec3(0, 1, 0)), corner(c + ivec3(1, 1, 0)), w.x), w.y);
    float far = mix(mix(corner(c + ivec3(0, 0, 1)), corner(c + ivec3(1, 0, 1)), w.x),
                    mix(corner(c + ivec3(0, 1, 1)), corner(c + ivec3(1, 1, 1)), w.x), w.y);
    return mix(near, far, w.z);
}

void main() {
    vec2 P = vec2(pixelPosition()) * parameters.cycle + parameters.offset;
    float n;
    if (parameters.type == 3) {
        float a = 10.0 * parameters.accelerate;
        float k = floor(a);
        float first = texture(noise, (P + 79.0 * k + 0.5) / 256.0).r;
        float second = texture(noise, (P + 79.0 * (k + 1.0) + 0.5) / 256.0).r;
        n = clamp(mix(first, second, a - k) - parameters.limit, 0.0, 1.0);
    } else {
        vec3 q = vec3(P, parameters.accelerate);
        bool keepSign = parameters.type == 0 || parameters.type == 5;
        float sum = 0.0;
        for (int i = 0; i < 6; ++i) {
            float v = octave(q);
            sum = sum * 0.5 + (keepSign ? v : abs(v));
            q = q * 0.5 + parameters.step;
        }
        switch (parameters.type) {
        case 0: n = sum + 0.5; break;
        case 1: n = 1.0 - 2.0 * sum; break;
        case 2: n = 2.0 * sum; break;
        case 4: n = sin(4.0 * PI * (P.x / 256.0 + 0.5 - sum)) * 0.5 + 0.5; break;
        default: n = sin(2.0 * PI * sin(8.0 * PI * sum)) * 0.5 + 0.5; break;
        }
        n = clamp((n - parameters.limit) * parameters.limitRatio, 0.0, 1.0);
    }
    float m = parameters.level > 1.0 ? (2.0 - parameters.level) * n : 1.0 - parameters.level * (1.0 - n);
    SV_Target = vec4(0.0, 0.0, 0.0, m);
}
