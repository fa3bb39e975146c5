// The model tests' stand-in effects, built into this folder's programs too.
#include "tests/model/fake_effects.cpp"
