/*
 * Evaluates a track bar's movement by script. The constructor sets defaults, setScript then
 * replaces them with what the header of the text declares, and getValue runs the text on the
 * shared record.
 */
#include "effects/script_movement.h"

#include "effect/script_header.h"
#include "foundation/exception.h"
#include "foundation/log.h"

namespace Effect {

ScriptMovement::ScriptMovement(std::shared_ptr<ScriptRecord> record) : record_(std::move(record)) {
    name = record_->name.c_str();
    pointCount = -1;
    acceleration = -1;
    deceleration = -1;
    ignoreMidpoints = 0;
    midpointAnchors = true;
    listed = true;
    usesTimeCurve = false;
}

void ScriptMovement::setScript(std::string* label, const char* defaultEngine) {
    // The callback stores the engine the header names while the header is parsed. The default at
    // the end is therefore used only when none was set.
    auto header = parseScriptMovementHeader(record_->text, [this](std::string_view engine) {
        record_->engine = findScriptEngine(std::string(engine).c_str());
    });
    if (header.twoPoint) ignoreMidpoints = 2;
    acceleration = header.acceleration;
    deceleration = header.deceleration;
    defaultParams = std::move(header.params);
    if (header.timeControl) {
        usesTimeCurve = true;
        // Turns off what the constructor turned on: a movement with time control has no midpoint
        // anchors.
        midpointAnchors = false;
    }
    record_->information = std::move(header.information);
    if (label && header.label) *label = *header.label;
    if (!record_->engine) record_->engine = findScriptEngine(defaultEngine);
}

// Options, parameters and engine stay those of the last setScript, even if the new text declares
// others.
void ScriptMovement::updateScript(std::string text) { record_->text = std::move(text); }

double ScriptMovement::getValue(const EffectItemNumber& item, const SectionPosition& section,
                                const EffectContextCommon& context) const {
    constexpr const char* place = "Effect::ScriptMovement::getValue";
    try {
        return runScriptMovement({record_.get(), this, &item, &section, &context}, place);
    } catch (...) {
        // Catches everything, not only std::exception, so nothing thrown by the script run leaves
        // this function.
        warnScriptException(place);
        return 0;
    }
}

} // namespace Effect
