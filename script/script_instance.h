#pragma once
// One script run: an instance borrows its thread's state for its depth, becomes the thread's
// current instance (the functions scripts call reach the run through it), hands the object's
// values over, runs the code and reads the placement back. A compile or run error is logged as a
// SCRIPT report and raised with the bare message.
#include "effect/effect_context.h"
#include "effect/script_runner.h"
#include "platform/lua/lua_api.h"
#include "script/script_host.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {
class ScriptEffect;
class EffectItemNumber;
} // namespace Effect
namespace Lua {
struct Api;
}
namespace Media {
class ImageBuffer;
class ResourceBuffer;
class VertexList;
} // namespace Media

namespace Plugin {

class LuaBase;

// The text state of setfont, per thread; reset at the start of every effect run.
struct ScriptFontState {
    std::string name;
    float size = 40.0f;
    int type = 0;
    std::array<float, 4> color{1, 1, 1, 1};
    std::array<float, 4> color2{0, 0, 0, 1};
};

class ScriptPluginInstance {
public:
    virtual ~ScriptPluginInstance();
    // 2-9. Base: "not implement." (object variables: the full algorithm through the field slots).
    virtual void executeEffect(std::string_view text, Effect::ScriptOrigin origin);
    virtual double executeMovement(std::string_view text);
    virtual void setObjectVariables();
    virtual void getObjectVariables();
    virtual void setScriptVariables();
    virtual double getFieldNumber(const char* name);
    virtual void setFieldNumber(const char* name, double value);
    virtual void setFieldBoolean(const char* name, bool value);

    // The parts of the run; "not effect script." / "not movement script." when absent.
    Effect::EffectContext& getRenderVideoTarget() const;
    Effect::ScriptEffect& getEffect() const;
    const Effect::MovementBase& getMovement() const;
    const Effect::EffectItemNumber& getEffectItem() const;
    const Effect::SectionPosition& getTargetSection() const;

    // "track<name>" for a name starting with a digit, else "@local <name>", in the effect's map:
    // the numeric item, or null when absent or not numeric.
    Effect::EffectItemNumber* findTrackItem(std::string_view name) const;
    // The next pixel read reads its image back again.
    void dropPixelCopy() {
        pixelCopy.reset();
        pixelCopySource = 0;
    }

    Effect::EffectContext* context = nullptr; // effect runs
    const Effect::EffectContextCommon* movementContext = nullptr; // movement runs
    Effect::ImageHandle objectImage;
    // The image that drawing goes into instead of the frame; none draws into the frame.
    std::shared_ptr<Media::ResourceBuffer> drawTarget;
    // A CPU copy of an image for pixel reads (straight colour, B8G8R8A8) and the generation of
    // the GPU image it was read from; kept across reads until dropped.
    std::shared_ptr<Media::ImageBuffer> pixelCopy;
    std::uint64_t pixelCopySource = 0;
    std::string messageText; // what "mes" wrote
    float progress = 0.0f; // a scene change's position
    bool drawState = false; // the script drew the object into the frame itself
    int pixelType = 0;
    int pixelGetTarget = 0;
    int pixelPutTarget = 0;
    int pixelBlend = -1;
    const Effect::ScriptRecord* record = nullptr;
    Effect::EffectContext* renderTarget = nullptr;
    Effect::ScriptEffect* effect = nullptr;
    const Effect::MovementBase* movement = nullptr;
    const Effect::EffectItemNumber* movementItem = nullptr;
    const Effect::SectionPosition* section = nullptr;

protected:
    ScriptPluginInstance() = default;
};

class LuaInstance : public ScriptPluginInstance {
public:
    // Takes the thread's next state of the engine (which may fail: nothing changes then) and
    // becomes the thread's current instance.
    explicit LuaInstance(LuaBase& engine);
    ~LuaInstance() override;

    void executeEffect(std::string_view text, Effect::ScriptOrigin origin) override;
    double executeMovement(std::string_view text) override;
    void setObjectVariables() override;
    void getObjectVariables() override;
    void setScriptVariables() override;
    double getFieldNumber(const char* name) override;
    void setFieldNumber(const char* name, double value) override;
    void setFieldBoolean(const char* name, bool value) override;

    // Pushes the global "obj" while it lives ("obj table not defined" when it is no table).
    class VariableAccessSection {
    public:
        explicit VariableAccessSection(LuaInstance& instance);
        ~VariableAccessSection();
        VariableAccessSection(const VariableAccessSection&) = delete;
        VariableAccessSection& operator=(const VariableAccessSection&) = delete;

    private:
        LuaInstance& instance_;
    };

    lua_State* state() const { return state_; }
    const Lua::Api& api() const;
    // The prefix of the last effect run, with the text it compiled.
    const std::string& compiledText() const { return compiled_; }

private:
    void setPackagePaths();
    // Compiles the text (restricted ones in the state's sandbox); the chunk is left on the stack.
    void compile(const std::string& text, bool restricted);
    // Runs the chunk below `arguments` values. Restricted runs are bounded (script_limits.h) and
    // leave obj holding nothing that leads to their code.
    void call(int arguments, int results, bool restricted, const std::string& text);
    // Strings' methods for the code about to run: project text's own string table or the real one.
    void useStringMethods(bool project);
    // Calls the registry's function with the value at the top as its argument, keeping the value;
    // answers whether it answered true. Unbounded, for the sandbox's own functions.
    bool askSandbox(const char* function);
    [[noreturn]] void fail(const std::string& text);
    void evaluateValue(int index, const std::string& expression);

    LuaBase& engine_;
    LuaBase::Pool& pool_;
    LuaBase::State& record_;
    lua_State* state_ = nullptr;
    ScriptPluginInstance* savedCurrent_ = nullptr;
    std::string prefix_;
    std::string compiled_;
    int values_ = 0; // expressions bound through the chunk's argument
};

// The thread's innermost live instance, or null.
ScriptPluginInstance* currentScriptInstance();
// The runtime of the thread's current instance; raises without one.
const Lua::Api& currentApi();
ScriptFontState& scriptFontState();

// The error report of a compile or run error: the message text and up to 3 lines of the compiled
// text from the line before the one named, as one SCRIPT line; the whole message otherwise.
std::string buildErrorReport(const std::string& message, const std::string& compiled);

// A relative path names a file in the script's folder; "/"-absolute stays. With no folder a
// relative path names nothing (empty).
std::string resolveScriptPath(const ScriptPluginInstance& instance, std::string_view path);
// Draws the source image into the target image under the draw parameters (a placement with the
// context's blend and sampler) through an output stage: the scene-change script that is the
// context object's source, else the head object's standard output; none draws nothing.
void drawToTarget(ScriptPluginInstance& instance, const Effect::ObjectTransformContext& parameters,
                  Media::ResourceBuffer& target, Media::ResourceBuffer& source, Media::VertexList* vertices);
// The numbers of the table at the index (nil: none), in lua_next's order.
std::vector<float> readNumberList(lua_State* state, int index);

// Numbers as scripts get them: "%f" with a point whatever the locale.
std::string formatScriptNumber(double value);
// The text as a Lua string literal that reads back exactly.
std::string quoteLuaString(std::string_view text);

} // namespace Plugin
