// The object vertex shaders: textured (TEXTURED) or vertex-coloured, with normals (NORMALS) or
// without, or the pieces of a cut picture drawn in one draw (TEXTURED and PIECES), each piece's
// quad under its own transform. Follows builtin_vertex.glsl and object_constants.glsl.
//
// The input layout gives each input its place in the vertex by the order in which the shader
// first reads them, so main reads them in the order they lie in memory.
layout(location = 0) in vec3 POSITION;
#ifdef NORMALS
layout(location = 1) in vec3 NORMAL;
#endif
#ifdef TEXTURED
layout(location = 2) in vec2 TEXUV;
layout(location = 3) in float COLOR;
#else
layout(location = 3) in vec4 COLOR;
#endif

#ifdef TEXTURED
layout(location = 0) out vec2 TEXCOORD0;
layout(location = 1) out float COLOR0; // the vertex's alpha
#else
layout(location = 1) out vec4 COLOR0; // premultiplied colour
#endif
#ifdef NORMALS
layout(location = 2) out vec4 NORMAL0; // the turned normal and the glossiness
#endif
#ifdef OWN_GRID
// The block's own-grid values, the same bits at every pixel: the software rasteriser reads a
// block value in a pixel shader lane by lane, a flat input once.
layout(location = 2) flat out ivec2 OWN_ORIGIN;
layout(location = 3) flat out vec4 OWN_MAP;
layout(location = 4) flat out vec4 OWN_COVER;
#endif
#ifdef PIECES
// The vertex's spare float, read as bits: its piece's entry in the block (the low 9 bits), the
// piece's size (2 bits) and its layer in the array of that size (the rest).
layout(location = 4) in int PIECE;
const int pieceChunk = 512; // entries per block, as Media::PieceTextures binds them
// The transforms of up to pieceChunk pieces, each as the object block holds its projection.
layout(std140, binding = 2) uniform PieceBlock {
    layout(row_major) mat4 pieceProjection[pieceChunk];
};
layout(location = 2) flat out int PIECE_LAYER;
layout(location = 3) flat out int PIECE_SIZE;
#endif

// A zero normal (a degenerate quad) stays zero instead of turning into NaN.
vec3 safeNormalize(vec3 v) {
    float length = length(v);
    return length > 0.0 ? v / length : vec3(0.0);
}

void main() {
    vec4 position = vec4(POSITION, 1.0);
#ifdef NORMALS
    vec3 normal = NORMAL;
#endif
#ifdef TEXTURED
    vec2 uv = TEXUV;
#endif
    vec4 colour = vec4(COLOR);
#ifdef PIECES
    int piece = PIECE;
    gl_Position = pieceProjection[piece & (pieceChunk - 1)] * position;
    PIECE_SIZE = (piece >> 9) & 3;
    PIECE_LAYER = piece >> 11;
#else
    gl_Position = projection * position;
#endif
#ifdef TEXTURED
    TEXCOORD0 = uv;
    COLOR0 = colour.x * alpha;
#else
    COLOR0 = vec4(colour.rgb * colour.a, colour.a) * alpha;
#endif
#ifdef OWN_GRID
    OWN_ORIGIN = keptOrigin;
    OWN_MAP = ownMap;
    OWN_COVER = ownCover;
#endif
#ifdef NORMALS
    NORMAL0 = vec4((normalWorld * vec4(safeNormalize(normal), 0.0)).xyz, shine);
#endif
}
