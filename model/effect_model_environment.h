#pragma once
// The project model's answers to the effect framework: scene facts, the "Edit" settings, the
// edits media sources and anchors make inside an edit section (undo records, change flags, object
// resizes), and the edit commands of the effect menus and alias entries. Installed by the model wiring before the edit service is built, so it asks for the
// service at each call.
#include "effect/model_environment.h"

#include <functional>

namespace Edit {

class EditService;

// The facts of a scene, for the framework's scene look-up and the environment.
Effect::SceneFacts getEffectSceneFacts(const Scene& scene);

class EffectModelEnvironment : public Effect::ModelEnvironment {
public:
    // `edit` answers the edit service, or null while there is none (then every question raises).
    explicit EffectModelEnvironment(std::function<EditService*()> edit) : edit_(std::move(edit)) {}

    std::optional<Effect::SceneFacts> findScene(int number) override;
    double getFrameRateValue(int rate, int scale) override;
    Effect::EditSettings getEditSettings() override;
    Effect::SceneFacts getSectionScene(const UpdateSection& section) override;
    std::optional<std::string> getSceneInfoText(int number) override;
    void recordObjectUpdate(UpdateSection& section, Object& object) override;
    void recordEffectUpdate(UpdateSection& section, const std::shared_ptr<Effect::EffectBase>& effect) override;
    void setChangeFlags(UpdateSection& section) override;
    void resizeObject(UpdateSection& section, Object& object, int length, bool fromStart) override;
    bool isFocusObject(const Scene& scene, const Object& object) override;
    bool isLayerLocked(const Scene& scene, const Object& object) override;
    bool isClippingObject(const Object& object) override;
    std::shared_ptr<Effect::EffectBase> findEffect(const Object& object, const Effect::EffectBase& effect) override;
    std::shared_ptr<Effect::EffectBase> getSourceEffect(const Object& object) override;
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
