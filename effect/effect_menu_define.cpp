/*
 * Presents an alias file as a menu entry. Its name and path follow from the constructor's
 * arguments, while the media and menu kinds are read from the file when first asked for. They are
 * those of the effect named in the file's first section, and media staying at Any marks that they
 * are still unknown. Creating objects and adding effects is passed on to the edit command
 * environment.
 */
#include "effect/effect_menu_define.h"

#include "effect/effect_environment.h"
#include "effect/model_environment.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/format.h"

#include <stdexcept>

namespace Effect {

bool EffectMenuDefine::isDefineOf(const EffectBase&) { return false; }

AliasDefine::AliasDefine(std::string_view aliasName, std::string_view extension, EffectRole kind, int order)
    : EffectMenuDefine("Effect", std::string(extension) + "." + std::string(aliasName), order, "", true),
      aliasName(aliasName),
      extension(extension),
      kind(kind) {}

std::string AliasDefine::getName() const { return aliasName; }

std::string AliasDefine::getDisplayName() const { return aliasName; }

EffectRole AliasDefine::getRole() { return kind; }

EffectMedia AliasDefine::getMediaKind() {
    if (media == EffectMedia::Any) readKinds();
    return media;
}

EffectMedia AliasDefine::getMenuKind() {
    // Tests media rather than menuKind, because one read sets both and media is the mark for it.
    if (media == EffectMedia::Any) readKinds();
    return menuKind;
}

std::string AliasDefine::getPath() const {
    return System::FileName::expandPath("%Alias%/" + aliasName + "." + extension);
}

void AliasDefine::createObject(int layer, int frame) {
    editCommandEnvironment("Effect::AliasDefine::createObject").loadObjectAlias(getPath(), layer, frame);
}

void AliasDefine::addToObject(Edit::EditCommand& command, EffectBase* effect, bool replace) {
    editCommandEnvironment("Effect::AliasDefine::addToObject").loadEffectAlias(command, getPath(), effect, replace);
}

void AliasDefine::readKinds() {
    if (!hasModelEnvironment()) return;
    auto& environment = modelEdits("Effect::AliasDefine::readKinds");
    // Any failure leaves media at Any, so the next query tries again; the file is never written.
    try {
        auto section = environment.readIniSection(getPath(), System::format("%s.%d", "Effect", 0));
        if (section.empty()) return;
        const std::string* effectName = nullptr;
        for (const auto& [key, value] : section) {
            if (key == "effect.name") {
                effectName = &value;
                break;
            }
        }
        if (!effectName) return;
        EffectMenuDefine& define = environment.findEffectDefine(*effectName);
        // menuKind is set first and media last: if either call throws, media is still Any and the
        // next query reads the file again.
        menuKind = define.getMenuKind();
        media = define.getMediaKind();
    } catch (const std::exception&) {
        media = EffectMedia::Any;
    }
}

} // namespace Effect
