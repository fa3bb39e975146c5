#pragma once
// The declaration by which a source or a filter lets the render keep an object's image from one
// frame to the next. An object whose every source and filter declares it, with no item moving,
// gives the same image on every frame: the render keeps that image and skips the source and the
// filters on later frames. Effects that read the frame, the time, the placement, randomness, a
// script or any state outside their items do not declare it.
#include <optional>
#include <string>

namespace Effect {

struct EffectContext;

class SteadyImage {
public:
    // What the effect's image (a source's), or its result from the image it is given (a
    // filter's), depends on besides its items' values and the scene's size, as a text that
    // changes whenever that does (a file's stamp); "" for nothing else. None while the image may
    // change from frame to frame.
    virtual std::optional<std::string> steadyImageKey(EffectContext& context) = 0;

protected:
    SteadyImage() = default;
    SteadyImage(const SteadyImage&) = default;
    SteadyImage& operator=(const SteadyImage&) = default;
    ~SteadyImage() = default;
};

} // namespace Effect
