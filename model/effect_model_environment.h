#pragma once
// The project model's answers to the effect framework: the facts its edit paths and the render
// sections hand to each effect call (frames, scenes, sections, the "Edit" settings), the edits
// media sources and anchors make inside an edit section (undo records, change flags, object
// resizes), and the edit commands of the effect menus and alias entries. The environment is
// installed by the model wiring before the edit service is built, so both ask for the service at
// each call.
#include "effect/model_environment.h"

#include <functional>

namespace Edit {

class EditService;

// The facts of a scene, as effects read them.
Effect::SceneFacts getEffectSceneFacts(const Scene& scene);

// The model's read-only answers; the project and its settings come from the edit service while
// there is one (without it, the questions about them raise).
class EffectModelFacts : public Effect::ModelFacts {
public:
    Effect::ObjectFrames framesOf(const Object& object) const override;
    Effect::SceneFacts sceneOf(const Scene& scene) const override;
    void sectionAt(Effect::SectionPosition& section, const Object& object, int frame, double time) const override;
    std::optional<Effect::SceneFacts> findScene(int number) const override;
    Effect::SceneFacts sectionScene(const UpdateSection& section) const override;
    std::optional<std::string> sceneInfoText(int number) const override;
    double getFrameRateValue(int rate, int scale) const override;
    Effect::EditSettings getEditSettings() const override;
    bool isFocusObject(const Scene& scene, const Object& object) const override;
    bool isLayerLocked(const Scene& scene, const Object& object) const override;
    bool isClippingObject(const Object& object) const override;
    std::shared_ptr<Effect::EffectBase> findEffect(const Object& object,
                                                   const Effect::EffectBase& effect) const override;
    std::shared_ptr<Effect::EffectBase> getSourceEffect(const Object& object) const override;
};

// The facts the model's edit paths hand to effects: the model's answers, no placements (those
// belong to the render engine, which adds its own in the render sections).
Effect::EffectFacts effectFacts();

class EffectModelEnvironment : public Effect::ModelEnvironment {
public:
    // `edit` answers the edit service, or null while there is none (then every question raises).
    explicit EffectModelEnvironment(std::function<EditService*()> edit) : edit_(std::move(edit)) {}

    void recordObjectUpdate(UpdateSection& section, Object& object) override;
    void recordEffectUpdate(UpdateSection& section, const std::shared_ptr<Effect::EffectBase>& effect) override;
    void setChangeFlags(UpdateSection& section) override;
    void resizeObject(UpdateSection& section, Object& object, int length, bool fromStart) override;
    void notifyObjects(UpdateSection& section) override;
    void setCurrentFrame(int frame) override;
    std::shared_ptr<Scene> getCurrentScene() override;
    void runEditSection(const std::function<void(UpdateSection&)>& change) override;
    void createObject(const std::string& effectName, int layer, int frame) override;
    void setEffect(EditCommand& command, const std::string& effectName, Effect::EffectBase* neighbour,
                   bool replace) override;
    void loadObjectAlias(const std::string& path, int layer, int frame) override;
    void loadEffectAlias(EditCommand& command, const std::string& path, Effect::EffectBase* neighbour,
                         bool replace) override;
    std::vector<std::pair<std::string, std::string>> readIniSection(const std::string& path,
                                                                    const std::string& section) override;
    Effect::EffectMenuDefine& findEffectDefine(const std::string& name) override;

private:
    EditService& edit(const char* place) const;

    std::function<EditService*()> edit_;
};

} // namespace Edit
