// Evaluating a numeric item runs for every animated parameter of every object in every frame.
#include "effect/effect_context.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effects/builtin_movements.h"
#include "foundation/service.h"

#include <benchmark/benchmark.h>

namespace {

// Parsing the text and setting up the service happen once, before the loop, so the timing covers
// getValue and the small offset update beside it.
void evaluate(benchmark::State& state, const char* text) {
    Effect::EffectService::Phases phases;
    phases.builtinMovements = &Effect::registerBuiltinMovements;
    // Made before fromString, whose text can name a movement, and held until the loop has ended.
    System::ServiceReference<Effect::EffectService> service(phases);
    Effect::EffectItemNumber item(nullptr, "X", 0, -10000, 10000, 0.01);
    item.fromString(text);
    Effect::EffectContext context;
    context.section = {1, 4, 3.0, 10, 0.4};
    for (auto _ : state) {
        // The offset changes on each pass so that one position isn't measured over and over: 8.5
        // becomes 9.0, then 9.0 wraps to 0.0, giving a cycle of 19 offsets.
        context.section.offset = context.section.offset < 9.0 ? context.section.offset + 0.5 : 0.0;
        benchmark::DoNotOptimize(item.getValue(context));
    }
}

// A lone number with no movement name, the baseline for the lines below.
void noMove(benchmark::State& state) { evaluate(state, "12.5"); }
void linear(benchmark::State& state) { evaluate(state, "0,10,20,30,40,直線移動,3"); }
void linearSpeed(benchmark::State& state) { evaluate(state, "0,10,20,30,40,直線移動(時間制御),0|0.25,0.1,0.25,1"); }
void interpolation(benchmark::State& state) { evaluate(state, "0,10,20,30,40,補間移動,0"); }
void interpolationSpeed(benchmark::State& state) { evaluate(state, "0,10,20,30,40,補間移動(時間制御),0"); }
void random(benchmark::State& state) { evaluate(state, "0,100,ランダム移動,4|15"); }

BENCHMARK(noMove);
BENCHMARK(linear);
BENCHMARK(linearSpeed);
BENCHMARK(interpolation);
BENCHMARK(interpolationSpeed);
BENCHMARK(random);

} // namespace
