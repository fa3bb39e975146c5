#pragma once
// What the processor offers beyond the build's baseline, for the hand-written vector paths.
#include <cpuid.h>

namespace System {

// The half-float conversions (F16C), asked of the processor itself: clang does not know "f16c"
// as a feature name of __builtin_cpu_supports.
inline bool processorHasF16c() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

} // namespace System
