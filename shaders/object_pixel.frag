// The object pixel shaders: textured (TEXTURED) or vertex-coloured, drawn flat (LAYER 1), with the
// per-pixel depth test and one layer of transparency (LAYER 2), or with normals as well (LAYER 3).
// A textured shader samples each pixel's footprint as the pixel measures it, or, in the forms for
// draws that know it for all their pixels, one filtered sample (ONE_SAMPLE) or the grid of the
// block's drawGrid (KNOWN_GRID; with GRID_SIDE, a square grid of that side known when the form is
// compiled, whose loop the compiler unrolls: the same samples summed in the same order, at a
// fraction of the cost of a loop on the software rasteriser), or, for a draw whose colours were
// sampled into an image of the covered pixels before, the pixel's own texel of that image
// (SAMPLED); the forms that sample those colours store each pixel's in that image (KEEP) and
// leave the target to a masked write.
// Flat forms for draws with the normal blend leave out the other modes (NORMAL_BLEND). They are
// separate forms rather than branches on the block: the software rasteriser runs every side of a
// branch, uniform or not, under a mask.
// Follows builtin_image.glsl, footprint_sample.glsl and object_constants.glsl. Colours are
// premultiplied.
//
// Depth and the transparency layer live in storage images that each pixel reads, changes and
// writes back, so two fragments of one pixel must not interleave. With ORDERED (and the fragment
// interlock extension declared before this text) the driver orders them; without it the caller
// draws overlapping quads in separate draws with a memory barrier between them.
#ifdef ORDERED
layout(pixel_interlock_ordered) in;
#endif

#ifdef TEXTURED
#ifdef PIECES
// One array per piece size, on units 0, 2, 3 and 4 (1 is the frame copy).
layout(binding = 0) uniform sampler2DArray pieces0;
layout(binding = 2) uniform sampler2DArray pieces1;
layout(binding = 3) uniform sampler2DArray pieces2;
layout(binding = 4) uniform sampler2DArray pieces3;
layout(location = 2) flat in int PIECE_LAYER;
layout(location = 3) flat in int PIECE_SIZE;
#else
layout(binding = 0) uniform sampler2D texture0;
#endif
layout(location = 0) in vec2 TEXCOORD0;
layout(location = 1) in float COLOR0;
#else
layout(location = 1) in vec4 COLOR0;
#endif
layout(binding = 1) uniform sampler2D frameBuffer;

#if LAYER >= 2
layout(binding = 1, r32f) coherent uniform image2D depthBuffer;
layout(binding = 2, rgba16f) coherent uniform image2D transparentBuffer;
layout(binding = 3, r32f) coherent uniform image2D transparentDepthBuffer;
#endif
#if LAYER == 3
layout(location = 2) in vec4 NORMAL0;
layout(binding = 4, rgba16f) coherent uniform image2D normalBuffer;
layout(binding = 5, rgba16f) coherent uniform image2D normalTransparentBuffer;
#endif

layout(location = 0) out vec4 SV_Target;

#if defined(TEXTURED) && defined(PIECES)
// The piece's layer sampled as the single-image forms sample their image.
vec4 samplePiece(sampler2DArray image, vec2 extent) {
    float layer = float(PIECE_LAYER);
#if defined(ONE_SAMPLE)
    return texture(image, vec3(TEXCOORD0, layer));
#elif defined(KNOWN_GRID) && defined(GRID_SIDE)
    return sampleFootprintGrid(image, layer, TEXCOORD0, extent, ivec2(GRID_SIDE));
#elif defined(KNOWN_GRID)
    return sampleFootprintGrid(image, layer, TEXCOORD0, extent, drawGrid);
#else
    return sampleFootprintExtent(image, layer, TEXCOORD0, extent);
#endif
}

// Every quad of the draw is one piece, so its pixels share their size and layer; the arrays are
// chosen by branches, since a sampler indexed by a value from the vertices is not allowed.
vec4 pieceColour() {
    vec2 extent = abs(dFdx(TEXCOORD0)) + abs(dFdy(TEXCOORD0));
    if (PIECE_SIZE == 0) {
        return samplePiece(pieces0, extent);
    }
    if (PIECE_SIZE == 1) {
        return samplePiece(pieces1, extent);
    }
    if (PIECE_SIZE == 2) {
        return samplePiece(pieces2, extent);
    }
    return samplePiece(pieces3, extent);
}
#endif

#ifdef OWN_GRID
// The block's keptOrigin, ownMap and ownCover, passed on by the vertex shader: read from the
// block, each would cost a load per lane on the software rasteriser.
layout(location = 2) flat in ivec2 OWN_ORIGIN;
layout(location = 3) flat in vec4 OWN_MAP;
layout(location = 4) flat in vec4 OWN_COVER;

// The pixel's centre in the object's own pixel grid: the same wherever the object lies on the
// target, so that a whole-pixel move leaves every pixel's colour as it was.
vec2 ownPosition() {
    return vec2(pixelPosition() - OWN_ORIGIN) + 0.5;
}
#endif

// The source colour and the opacity it is composed with.
vec4 sourceColour() {
#if defined(TEXTURED) && defined(PIECES)
    return pieceColour();
#elif defined(TEXTURED) && defined(SAMPLED)
    return loadTexel(texture0, pixelPosition() - keptOrigin);
#elif defined(TEXTURED) && defined(OWN_GRID) && defined(GRID_SIDE)
    return sampleFootprintGrid(texture0, ownPosition() * OWN_MAP.xy + OWN_MAP.zw, OWN_MAP.xy, ivec2(GRID_SIDE));
#elif defined(TEXTURED) && defined(OWN_GRID)
    return sampleFootprintGrid(texture0, ownPosition() * OWN_MAP.xy + OWN_MAP.zw, OWN_MAP.xy, drawGrid);
#elif defined(TEXTURED) && defined(ONE_SAMPLE)
    return texture(texture0, TEXCOORD0);
#elif defined(TEXTURED) && defined(KNOWN_GRID) && defined(GRID_SIDE)
    return sampleFootprintGrid(texture0, TEXCOORD0, abs(dFdx(TEXCOORD0)) + abs(dFdy(TEXCOORD0)), ivec2(GRID_SIDE));
#elif defined(TEXTURED) && defined(KNOWN_GRID)
    return sampleFootprintGrid(texture0, TEXCOORD0, abs(dFdx(TEXCOORD0)) + abs(dFdy(TEXCOORD0)), drawGrid);
#elif defined(TEXTURED)
    return sampleFootprint(texture0, TEXCOORD0);
#else
    return COLOR0;
#endif
}

float sourceOpacity() {
#ifdef TEXTURED
    return COLOR0;
#else
    return 1.0;
#endif
}

#if LAYER == 1

#ifdef KEEP
layout(binding = 1, rgba32f) writeonly uniform image2D keptColours;
#endif

void main() {
#ifdef OWN_GRID
    // The quad covers whole pixels; the object's edges in its own grid decide which are drawn. A
    // centre on an edge goes as the rasteriser takes it for the flipped frame: on the left and the
    // bottom edges drawn, on the right and the top edges not.
    vec2 q = ownPosition();
    if (q.x < OWN_COVER.x || q.x >= OWN_COVER.z || q.y <= OWN_COVER.y || q.y > OWN_COVER.w) {
        discard;
    }
#endif
    vec4 c = sourceColour();
    float k = sourceOpacity();
#ifdef KEEP
    imageStore(keptColours, pixelPosition() - keptOrigin, c);
#endif
#ifdef NORMAL_BLEND
    SV_Target = c * k;
#else
    if (blend == 0) {
        SV_Target = c * k;
        return;
    }
    if (c.a < 0.001) {
        discard;
    }
    SV_Target = composeBlend(c, loadTexel(frameBuffer, pixelPosition()), blend, k);
#endif
}

#else

// One fragment against the stored depth and transparency layer of its pixel: true with the
// colour to output, false when the fragment leaves the target alone.
bool shade(ivec2 p, vec4 c, float k, vec4 n, out vec4 result) {
    result = vec4(0.0);
    float d = 51.2 / gl_FragCoord.z; // smaller is nearer
    float stored = imageLoad(depthBuffer, p).x;
    float e = stored - d + 0.5;
    if (e <= 0.0) {
        return false; // more than half a unit behind what is drawn
    }
    vec4 t = imageLoad(transparentBuffer, p);
    float layerDepth = imageLoad(transparentDepthBuffer, p).x;
    vec4 colour;
    if (blend != 0) {
        if (c.a < 0.001) {
            return false;
        }
        vec4 b = loadTexel(frameBuffer, p);
        if (layerDepth < stored) {
            b = b + t * (1.0 - b.a);
        }
        colour = composeBlend(c, b, blend, k);
    } else {
        colour = c * k;
    }
    if (e < 1.0) {
        // Within a unit of the stored surface: blended softly, the depth kept.
        result = colour * e;
        return true;
    }
    if (colour.a < 0.99) {
        if (colour.a < 0.001) {
            return false;
        }
        if (layerDepth >= d) {
            imageStore(transparentDepthBuffer, p, vec4(d));
            imageStore(transparentBuffer, p, t * (1.0 - colour.a) + colour);
#if LAYER == 3
            if (colour.a >= (1.0 - colour.a) * t.a) {
                imageStore(normalTransparentBuffer, p, n);
            }
#endif
        } else {
            imageStore(transparentBuffer, p, colour * (1.0 - t.a) + t);
#if LAYER == 3
            if (t.a < (1.0 - t.a) * colour.a) {
                imageStore(normalTransparentBuffer, p, n);
            }
#endif
        }
        return false; // translucent pixels reach the frame through the resolve pass
    }
    if (d < layerDepth) {
        imageStore(transparentDepthBuffer, p, vec4(d));
        imageStore(transparentBuffer, p, vec4(0.0));
#if LAYER == 3
        imageStore(normalTransparentBuffer, p, vec4(0.0, 0.0, 0.0, -1.0));
#endif
    }
    imageStore(depthBuffer, p, vec4(d));
#if LAYER == 3
    imageStore(normalBuffer, p, n);
#endif
    result = colour;
    return true;
}

void main() {
    // Sampled before anything is discarded, while the neighbours' derivatives are still there.
    vec4 c = sourceColour();
    float k = sourceOpacity();
#if LAYER == 3
    vec4 n = vec4(gl_FrontFacing ? NORMAL0.xyz : -NORMAL0.xyz, NORMAL0.w);
#else
    vec4 n = vec4(0.0);
#endif
    vec4 result;
#ifdef ORDERED
    beginInvocationInterlockARB();
#endif
    bool keep = shade(pixelPosition(), c, k, n, result);
#ifdef ORDERED
    endInvocationInterlockARB();
#endif
    if (!keep) {
        discard;
    }
    SV_Target = result;
}

#endif
