#pragma once
// The software rasteriser's bilinear tap on 16-bit float texels, repeated step for step by the
// processor's own sampling code (the sampled copy of a frame, the lens blur's gather), so that
// both give the rasteriser's bits: a fused lerp across each row, then one down.
#include <immintrin.h>

#include <cstdint>

// Contraction off: each step is fused, or rounded on its own, exactly where the rasteriser's is.
#if defined(__clang__)
#define LUMORA_SAMPLER_VECTORS __attribute__((target("avx2,f16c,fma")))
#else
#define LUMORA_SAMPLER_VECTORS __attribute__((target("avx2,f16c,fma"), optimize("fp-contract=off")))
#endif

namespace Media {

// Two texels side by side from a row of halves.
LUMORA_SAMPLER_VECTORS inline __m256 texelPair(const std::uint16_t* at) {
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// The taps of two pixels at once, one a lane: p's and q's left texel and its right neighbour in
// the upper and the lower row, lerped across by the lanes' `across` weights, then down by `down`.
LUMORA_SAMPLER_VECTORS inline __m256 bilinearTapPair(const std::uint16_t* upperP, const std::uint16_t* upperQ,
                                                     const std::uint16_t* lowerP, const std::uint16_t* lowerQ,
                                                     __m256 across, __m256 down) {
    const __m256 pu = texelPair(upperP), qu = texelPair(upperQ);
    const __m256 pl = texelPair(lowerP), ql = texelPair(lowerQ);
    const __m256 leftUpper = _mm256_permute2f128_ps(pu, qu, 0x20);
    const __m256 rightUpper = _mm256_permute2f128_ps(pu, qu, 0x31);
    const __m256 leftLower = _mm256_permute2f128_ps(pl, ql, 0x20);
    const __m256 rightLower = _mm256_permute2f128_ps(pl, ql, 0x31);
    const __m256 a = _mm256_fmadd_ps(across, _mm256_sub_ps(rightUpper, leftUpper), leftUpper);
    const __m256 b = _mm256_fmadd_ps(across, _mm256_sub_ps(rightLower, leftLower), leftLower);
    return _mm256_fmadd_ps(down, _mm256_sub_ps(b, a), a);
}

} // namespace Media
