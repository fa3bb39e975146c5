#pragma once
// A script runner double: answers each run with the next of its results and records the code it
// was given and its origin; a result of "!" raises as a script error would.
#include "effect/script_runner.h"
#include "media/resource_buffer.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace EffectTest {

class RecordingRunner : public Effect::ScriptRunner {
public:
    class Instance : public Effect::ScriptInstance {
    public:
        explicit Instance(RecordingRunner& runner) : runner_(runner) {}
        void setImage(Effect::ImageHandle image) override { image_ = std::move(image); }
        void run(std::string_view code, Effect::ScriptOrigin origin) override {
            runner_.codes.emplace_back(code);
            runner_.origins.push_back(origin);
            const std::size_t k = runner_.codes.size() - 1;
            const std::string result = k < runner_.results.size() ? runner_.results[k] : "";
            if (result == "!") throw std::runtime_error("attempt to call a nil value");
            message_ += result;
        }
        Effect::ImageHandle takeImage() override { return std::move(image_); }
        std::string message() const override { return message_; }

    private:
        RecordingRunner& runner_;
        Effect::ImageHandle image_;
        std::string message_;
    };

    std::unique_ptr<Effect::ScriptInstance> createInstance(Effect::EffectBase&, Effect::EffectContext*) override {
        if (refuse) throw std::runtime_error("lua recursive call limit exceeded.");
        return std::make_unique<Instance>(*this);
    }

    bool refuse = false; // creating an instance fails as the host's would
    std::vector<std::string> results;
    std::vector<std::string> codes;
    std::vector<Effect::ScriptOrigin> origins;
};

} // namespace EffectTest
