#pragma once
// A scene as the effect framework reads it: its frame rate, number and length. The scene itself
// belongs to the project model, which answers them through the facts of each call
// (effect/effect_facts.h).

namespace Edit {
class Scene;
}

namespace Effect {

struct SceneFacts {
    int rate = 30; // frames per second = rate / scale; both positive
    int scale = 1;
    int number = 0;
    int lastFrame = 0; // the largest end frame of the scene's objects, as of the last flush

    double secondsOf(double frames) const { return frames * scale / rate; }
    double framesOf(double seconds) const { return seconds * rate / scale; }
};

} // namespace Effect
