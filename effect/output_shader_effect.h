#pragma once
// The drawing base of the output stages (standard, basic and particle outputs, camera control,
// scene change, image loop, off-screen drawing). It carries no parameters; its GPU state comes
// with the draw operations.
namespace Effect {

class OutputShaderEffect {
protected:
    OutputShaderEffect() = default;
    ~OutputShaderEffect() = default;
};

} // namespace Effect
