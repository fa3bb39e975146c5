#pragma once
// Effects step the one deterministic random source under their own namespace.
#include "foundation/hash_random.h"

namespace Effect {
namespace HashRandom = System::HashRandom;
}
