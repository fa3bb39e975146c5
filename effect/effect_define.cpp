/*
 * Ties a registry entry to one prototype effect, which answers for its name, role and media and
 * from which new instances are made. Creating objects and setting effects is passed on to the edit
 * command environment by name. The user's default setting lives in a file and is read into the
 * prototype on demand, with defaultLoaded telling whether that has been tried since the last save.
 */
#include "effect/effect_define.h"

#include "effect/effect_base.h"
#include "effect/effect_environment.h"
#include "effect/model_environment.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/ini_file.h"

#include <filesystem>
#include <system_error>

namespace Effect {

// The base is initialised before the member, so the parameter still holds the prototype when its
// name and label are read. It must not be null.
EffectDefine::EffectDefine(std::shared_ptr<EffectBase> prototype, int order)
    : EffectMenuDefine("Effect", prototype->name, order, prototype->label, true), prototype(std::move(prototype)) {}

std::string EffectDefine::getName() const { return prototype->name; }

std::string EffectDefine::getDisplayName() const { return translateName(prototype->name); }

EffectRole EffectDefine::getRole() { return prototype->role; }

EffectMedia EffectDefine::getMediaKind() { return prototype->media; }

EffectMedia EffectDefine::getMenuKind() { return prototype->menuKind; }

void EffectDefine::createObject(int layer, int frame) {
    editCommandEnvironment("Effect::EffectDefine::createObject").createObject(prototype->name, layer, frame);
}

void EffectDefine::addToObject(Edit::EditCommand& command, EffectBase* effect, bool replace) {
    editCommandEnvironment("Effect::EffectDefine::addToObject").setEffect(command, prototype->name, effect, replace);
}

// Compares addresses, not text: an equal name stored elsewhere does not match.
bool EffectDefine::isDefineOf(const EffectBase& effect) { return effect.name == prototype->name; }

std::shared_ptr<EffectBase> EffectDefine::createEffect() const {
    auto effect = prototype->createInstance();
    if (!effect) return effect;
    effect->shareResource(*prototype);
    effect->items.shareLayout(prototype->items);
    return effect;
}

std::string EffectDefine::getDefaultSettingPath() const {
    return System::FileName::expandPath(std::string("%Default%/") + prototype->name + ".effect");
}

std::shared_ptr<EffectBase> EffectDefine::loadDefaultSetting() {
    if (defaultLoaded) return prototype;
    // Set first: a missing or broken file is not looked at again until the next save.
    defaultLoaded = true;
    auto path = getDefaultSettingPath();
    std::error_code error;
    // The error-code form returns false instead of throwing, so a path that cannot be examined
    // counts as having no default.
    if (std::filesystem::exists(path, error)) {
        System::IniFile document;
        document.loadFile(path);
        EffectBase::loadIniSectionParameter(*prototype, document.getIndexedSection("Effect", 0));
    }
    return prototype;
}

void EffectDefine::saveDefaultSetting(const EffectBase& effect) {
    if (!isDefineOf(effect)) return;
    // Makes the next loadDefaultSetting read the file again, since saving does not touch the
    // prototype's own values.
    defaultLoaded = false;
    System::IniFile::Save file(getDefaultSettingPath());
    file.writeSection("Effect.0");
    EffectBase::saveIniSectionParameter(effect, file);
    file.close();
}

void EffectDefine::resetDefaultSetting(const EffectBase& effect) {
    if (!isDefineOf(effect)) return;
    std::error_code error;
    std::filesystem::remove(getDefaultSettingPath(), error); // a missing file is no error
    auto fresh = prototype->createInstance();
    if (!fresh) return;
    // Must come before the copy, as constructors cannot set every default, movements for example.
    fresh->initDefault();
    // Copies values into the existing prototype, so its shared resources and the pointers others
    // hold to it stay valid.
    prototype->setItemData(*fresh);
}

} // namespace Effect
