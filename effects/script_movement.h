#pragma once
// The movement of a movement script (".tra2", ".tra", the sections of "script.tra2"): its header
// declares the options, parameters and time control it offers; its value at any frame is what the
// script returns, run by the script host on the record's engine.
#include "effect/movement_base.h"
#include "effect/script_runner.h"

#include <memory>
#include <string>

namespace Effect {

class ScriptMovement : public MovementBase {
public:
    // Named by the record's name, with no script text yet.
    explicit ScriptMovement(std::shared_ptr<ScriptRecord> record);

    // Reads the header of the record's text: options, parameters, time control, information, and
    // the engine ("--script", else `defaultEngine`; none: the host's default). "--label" writes
    // *label when it is given. A number that does not read, or an unknown engine, raises.
    void setScript(std::string* label, const char* defaultEngine);
    // Replaces the script text; the header is not read again. Main thread, in an edit section.
    void updateScript(std::string text);

    // Any render thread. A script error gives 0 and a WARN line.
    double getValue(const EffectItemNumber& item, const SectionPosition& section,
                    const EffectContextCommon& context) const override;

    const ScriptRecord& record() const { return *record_; }

private:
    std::shared_ptr<ScriptRecord> record_;
};

} // namespace Effect
