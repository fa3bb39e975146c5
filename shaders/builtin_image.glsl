#version 450
// Shared by the built-in image shaders (and the object shaders that compose by blend mode). The
// shader's own text follows this part. Colours are premultiplied RGBA.

// The pixel's integer position: row 0 is the image's top row.
ivec2 pixelPosition() {
    return ivec2(gl_FragCoord.xy);
}

// A texel by integer position. Positions outside the image read transparent black; GLSL leaves
// an out-of-range texelFetch undefined, so every integer load goes through here.
vec4 loadTexel(sampler2D image, ivec2 position) {
    ivec2 size = textureSize(image, 0);
    if (any(lessThan(position, ivec2(0))) || any(greaterThanEqual(position, size))) {
        return vec4(0.0);
    }
    return texelFetch(image, position, 0);
}

// v rescaled so that its alpha becomes a; nothing where v has no alpha to divide by.
vec4 scaleToAlpha(vec4 v, float a) {
    return v.a > 0.0 ? v * (a / v.a) : vec4(0.0);
}

const vec3 lumaRow = vec3(0.299, 0.587, 0.114);
const vec3 blueRow = vec3(-0.169, -0.331, 0.5);
const vec3 redRow = vec3(0.5, -0.419, -0.081);

vec3 fromLumaChroma(float y, float cb, float cr) {
    return vec3(y + 1.402 * cr, y - 0.344 * cb - 0.714 * cr, y + 1.772 * cb);
}

// The source texel s composed onto the frame texel d by blend mode, with opacity k. Modes 20 to
// 23 give the final pixel (drawn replacing the target); the others give a premultiplied colour
// that the caller's blend state puts over the target.
vec4 composeBlend(vec4 s, vec4 d, int blend, float k) {
    vec3 c;
    switch (blend) {
    case 1: c = d.rgb * s.a + s.rgb; break;
    case 2: c = d.rgb * s.a - s.rgb; break;
    case 3: c = d.rgb * s.rgb; break;
    case 4: c = d.rgb * (s.a - s.rgb) + s.rgb; break;
    case 5:
        c = mix(2.0 * (d.rgb * (s.a - s.rgb) + s.rgb) - s.a, 2.0 * d.rgb * s.rgb, lessThan(d.rgb, vec3(0.5)));
        break;
    case 6: c = max(s.rgb, s.a * d.rgb); break;
    case 7: c = min(s.rgb, s.a * d.rgb); break;
    case 8: {
        vec3 t = s.a * d.rgb;
        c = fromLumaChroma(dot(s.rgb, lumaRow), dot(t, blueRow), dot(t, redRow));
        break;
    }
    case 9: {
        vec3 t = s.a * d.rgb;
        c = fromLumaChroma(dot(t, lumaRow), dot(s.rgb, blueRow), dot(s.rgb, redRow));
        break;
    }
    case 10: c = min(vec3(s.a), max(vec3(0.0), d.rgb * s.a + s.rgb - s.a)); break;
    case 11: c = min(vec3(s.a), max(vec3(0.0), d.rgb * s.a + 2.0 * s.rgb - s.a)); break;
    case 12: c = abs(d.rgb * s.a - s.rgb); break;
    case 20: return scaleToAlpha(s * k + d, min(s.a * k + d.a, 1.0));
    case 21: return scaleToAlpha(s * k + d * (1.0 - s.a * k), min(s.a * k + d.a, 1.0));
    case 22: return scaleToAlpha(s * k + d, max(d.a, s.a * k));
    case 23: return scaleToAlpha(d, max(d.a - s.a * k, 0.0));
    default: c = s.rgb; break;
    }
    return vec4(c, s.a) * k;
}
