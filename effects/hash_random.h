#pragma once
// The hash random generator lives in the effect framework, below the shared draw resources whose
// noise textures step it too.
#include "effect/hash_random.h"
