// The lighting pass: multiplies the frame by the light that reaches each surface whose normal
// was recorded (blend state 10). Follows builtin_image.glsl.
layout(binding = 0) uniform sampler2D normalBuffer; // normal and glossiness; w < 0 where none

// One light of Shader::LightConstant: kind 0 ambient, 1 parallel; colour.a is the factor.
struct Light {
    int kind;
    float directionX;
    float directionY;
    float directionZ;
    vec4 colour;
};
layout(std140, binding = 0) uniform LightConstant {
    Light source[8];
    int lightNum;
    float ambientR; // three floats: std140 would move a vec3 to the next 16 bytes
    float ambientG;
    float ambientB;
};

layout(location = 2) in vec3 NORMAL0; // the view ray towards the eye

layout(location = 0) out vec4 SV_Target;

vec3 safeNormalize(vec3 v) {
    float length = length(v);
    return length > 0.0 ? v / length : vec3(0.0);
}

void main() {
    vec4 m = loadTexel(normalBuffer, pixelPosition());
    if (m.w < 0.0) {
        discard;
    }
    vec3 N = safeNormalize(m.xyz);
    vec3 V = safeNormalize(NORMAL0);
    float a = (1.0 - m.w) * (1.0 - m.w);
    float a2 = a * a;
    float NdotV = clamp(dot(N, V), 0.0, 1.0);
    float gV = sqrt(NdotV * NdotV * (1.0 - a2) + a2);
    vec4 sum = vec4(ambientR, ambientG, ambientB, 0.0);
    int count = clamp(lightNum, 0, 8);
    for (int i = 0; i < count; ++i) {
        if (source[i].kind != 1) {
            continue;
        }
        vec3 L = vec3(source[i].directionX, source[i].directionY, source[i].directionZ);
        vec3 H = safeNormalize(V + L);
        float F = 0.04 + 0.96 * pow(1.0 - clamp(dot(H, L), 0.0, 1.0), 5.0);
        float NdotL = clamp(dot(N, L), 0.0, 1.0);
        float NdotH = clamp(dot(N, H), 0.0, 1.0);
        float q = NdotH * NdotH * (a2 - 1.0) + 1.0;
        // q is 0 only for a perfect mirror (a2 = 0) seen exactly along H, where a2 / (q * q) would be
        // 0 / 0; every other direction of that mirror gives 0.
        float D = q > 0.0 ? a2 / (q * q) : 0.0;
        float Vis = 0.5 / (NdotV * sqrt(NdotL * NdotL * (1.0 - a2) + a2) + NdotL * gV + 0.00001);
        sum += source[i].colour * ((D * Vis * F + (1.0 - F)) * NdotL);
    }
    SV_Target = sum;
}
