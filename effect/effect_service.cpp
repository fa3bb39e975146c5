/*
 * Keeps the registry of movement, effect and alias definitions, and answers look-ups and menu
 * lists from it. The constructor runs the supplied phases in a fixed order, and the registrations
 * draw their order numbers from one shared counter. Movements and effects sit in maps by name,
 * while aliases are shared pointers that reloadAliases can replace while a menu still holds the
 * old ones. Failed registrations are shown in a dialog and give an empty result, whereas the find
 * methods throw.
 */
#include "effect/effect_service.h"

#include "effect/effect_base.h"
#include "effect/effect_config.h"
#include "effect/effect_file_services.h"
#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/service.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace Effect {

// These three point at prototypes owned by the service's movement map. They are null while no
// service exists and are set once the built-in movements have been registered.
const MovementBase* noMoveMovement = nullptr;
const MovementBase* linearSpeedMovement = nullptr;
const MovementBase* movieRangeMovement = nullptr;

namespace {

using Registry = System::Service<EffectService>;

using System::className;

void showRegistrationError(std::string_view format, std::string_view subject, std::string_view reason) {
    System::showErrorDialog(System::format(format, std::string(subject), std::string(reason)));
}

// standsAlone opens the object menu to an effect whatever its role, for instance a Filter that has
// a default input effect. A plain role as filter takes that role alone, so Filter does not bring
// in effect aliases as FilterMenu does.
bool passesRoleFilter(EffectRole role, EffectRole filter, bool standsAlone) {
    switch (filter) {
    case EffectRole::Any: return true;
    case EffectRole::ObjectMenu:
        return role == EffectRole::Input || role == EffectRole::Control || role == EffectRole::ObjectAlias ||
               standsAlone;
    case EffectRole::FilterMenu: return role == EffectRole::Filter || role == EffectRole::EffectAlias;
    default: return role == filter;
    }
}

System::Hook<EffectFileServices*> fileServices{
    {"Effect::setEffectFileServices", "input service and SVG documents", "no file is a figure and no medium opens"}};

} // namespace

EffectService& EffectService::acquire(const Phases& phases) { return Registry::acquire(phases); }

void EffectService::release() { Registry::release(); }

EffectService& EffectService::get() {
    if (!Registry::exists())
        throw System::buildMessageException("Effect::EffectService::get", "effect service not initialized.");
    return Registry::get();
}

bool EffectService::exists() { return Registry::exists(); }

EffectService::EffectService(const Phases& phases) {
    // Maps start with 8 buckets and grow at a load factor of 1.
    movementMap.rehash(8);
    effectMap.rehash(8);
    // Has to come before the phases, so that code they run can reach this service through the
    // registry while it is still being built.
    Registry::exposeWhileBuilding(*this);
    try {
        if (phases.builtinMovements) phases.builtinMovements(*this);
        // findMovement throws for a missing name, so the service cannot be built without these
        // three movements. Looking them up here has the pointers ready for the effect phases.
        noMoveMovement = findMovement("移動無し").movement.get();
        linearSpeedMovement = findMovement("直線移動(時間制御)").movement.get();
        movieRangeMovement = findMovement("再生範囲").movement.get();
        if (phases.firstEffects) phases.firstEffects(*this);
        if (phases.scripts) phases.scripts(*this);
        if (phases.lastEffects) phases.lastEffects(*this);
        if (phases.aliases) phases.aliases(*this);
        if (phases.presets) phases.presets(*this);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so without this the
        // globals would be left pointing into a destroyed map.
        noMoveMovement = linearSpeedMovement = movieRangeMovement = nullptr;
        throw;
    }
    initialized = true;
}

void EffectService::loadPresets(EffectService& service) {
    service.movementParamsManager.reload();
    service.paletteManager.reload();
}

void setEffectFileServices(EffectFileServices* services) { fileServices.set(services); }

EffectFileServices* effectFileServices() { return fileServices.get(); }

void EffectService::registerAlias(const std::string& extension, EffectRole kind) {
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::path folder = System::FileName::expandPath("%Alias%");
    // The error code replaces exceptions: a missing folder simply gives no aliases, and a failed
    // step ends the listing with the names found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (it->is_regular_file(error) && System::FileName::getExtension(file) == extension)
            names.push_back(file.substr(0, file.rfind('.')));
    }
    // A folder listing has no order of its own; menus list aliases by name.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        aliasList.push_back(std::make_shared<AliasDefine>(name, extension, kind, registrationCount++));
        System::Log::info("Effect::EffectService::registerAlias", "register alias [%s]", name);
    }
}

void EffectService::setAliasLabel(const std::string& name, const std::string& label) {
    for (auto& alias : aliasList) {
        // The extension is not compared, so when an object alias and an effect alias share a name,
        // the one earlier in the list gets the label. An unknown name changes nothing.
        if (alias->aliasName != name) continue;
        alias->label = label;
        return;
    }
}

void EffectService::reloadAliases() {
    // Written back before the new definitions read their sections; one still held by a menu
    // writes nothing more.
    for (auto& alias : aliasList) alias->retire();
    aliasList.clear();
    // The counter is not reset, so reloaded aliases are numbered after everything registered so
    // far, with object aliases before effect aliases.
    registerAlias("object", EffectRole::ObjectAlias);
    registerAlias("effect", EffectRole::EffectAlias);
}

EffectService::~EffectService() {
    // Cleared before movementMap releases the prototypes they point to.
    noMoveMovement = linearSpeedMovement = movieRangeMovement = nullptr;
    // Aliases, movements, effects; each definition writes its menu settings as it goes. The preset
    // colours, palettes and presets follow as members.
    for (auto& alias : aliasList) alias->retire();
    aliasList.clear();
    movementMap.clear();
    effectMap.clear();
}

namespace {

struct RegistrationTexts {
    const char* failed; // "Failed to register ... [%s]\n\n%s"
    const char* duplicate; // the reason given for a taken name
};
constexpr RegistrationTexts movementTexts{"Failed to register movement. [%s]\n\n%s",
                                          "Duplicate movements with the same key exist."};
constexpr RegistrationTexts effectTexts{"Failed to register effect. [%s]\n\n%s",
                                        "Duplicate effects with the same key exist."};

// Takes the next registration number and inserts the prototype's definition under its name; a
// taken name is reported and gives none (the number stays used up).
template <typename Map, typename Prototype>
typename Map::mapped_type* insertDefinition(Map& map, int& registrationCount,
                                            const std::shared_ptr<Prototype>& prototype,
                                            const RegistrationTexts& texts) {
    int order = registrationCount++;
    std::string key = prototype->name;
    // The first definition under a name stays; a later one never replaces it.
    if (map.contains(key)) {
        showRegistrationError(texts.failed, key, texts.duplicate);
        return nullptr;
    }
    // Both callers use the pointer only as a sign of success.
    return &map.try_emplace(key, prototype, order).first->second;
}

} // namespace

std::shared_ptr<MovementBase> EffectService::addMovement(const MovementFactory& make, const std::type_info& type) {
    try {
        auto prototype = make();
        if (!insertDefinition(movementMap, registrationCount, prototype, movementTexts)) return {};
        System::Log::info("Effect::EffectService::registerMovement", "register movement [%s]", prototype->name);
        return prototype;
    } catch (const std::exception& error) {
        // The class name is reported because make() may have thrown before there was a prototype
        // with a name.
        showRegistrationError(movementTexts.failed, className(type), error.what());
        return {};
    }
}

std::shared_ptr<EffectBase> EffectService::addEffect(const EffectFactory& make, const std::type_info& type) {
    try {
        auto prototype = make();
        // Inserting comes before createCommonResource, so a prototype with a taken name never
        // creates shared resources.
        if (!insertDefinition(effectMap, registrationCount, prototype, effectTexts)) return {};
        try {
            prototype->createCommonResource();
        } catch (...) {
            // A class without its shared resources is not registered at all.
            effectMap.erase(prototype->name);
            // Goes on to the outer handler, which shows the dialog and returns an empty pointer.
            throw;
        }
        System::Log::info("Effect::EffectService::registerEffect", "register effect [%s]", prototype->name);
        // A failure here leaves the definition registered.
        prototype->initDefault();
        return prototype;
    } catch (const std::exception& error) {
        showRegistrationError(effectTexts.failed, className(type), error.what());
        // An empty result does not prove that the effect is absent: after a failed initDefault it
        // can still be found by name.
        return {};
    }
}

MovementDefine& EffectService::findMovement(std::string_view name) {
    auto found = movementMap.find(std::string(name));
    if (found == movementMap.end())
        throw System::buildMessageException("Effect::EffectService::findMovement", "not found movement.");
    return found->second;
}

EffectDefine& EffectService::findEffect(std::string_view name) {
    auto found = effectMap.find(std::string(name));
    if (found == effectMap.end())
        throw System::buildMessageException("Effect::EffectService::findEffect", "not found effect.", name);
    return found->second;
}

EffectDefine& EffectService::findEffectOfKind(EffectKind kind) {
    // Returns the first match in the map's own order, so the answer is definite only for a kind
    // that a single effect carries; Ordinary could give any of several.
    for (auto& [name, define] : effectMap)
        if (define.prototype && define.prototype->kind == kind) return define;
    throw System::buildMessageException("Effect::EffectService::findEffectOfKind", "not found effect.",
                                        std::to_string(static_cast<int>(kind)));
}

std::shared_ptr<EffectBase> EffectService::createEffect(std::string_view name) {
    auto found = effectMap.find(std::string(name));
    // Unlike findEffect, an unknown name gives an empty pointer here, which callers have to test.
    if (found == effectMap.end()) return {};
    return found->second.createEffect();
}

EffectDefine& EffectService::findEffectByOldName(std::string_view name) {
    auto found = effectMap.find(std::string(name));
    if (found != effectMap.end()) return found->second;
    // A registered name wins over the conversion table. A name the table lacks comes back
    // unchanged, and findEffect then throws for it.
    return findEffect(convertOldEffectName(name));
}

std::string EffectService::convertOldEffectName(std::string_view name) {
    auto section = getEffectConfigSection("OldScript");
    if (!section.hasKey(name)) return std::string(name);
    return section.findValue(name).text;
}

void EffectService::throwDefaultEffectNotFound(const std::type_info& type) {
    throw System::buildMessageException("Effect::EffectService::getDefaultEffect", "default effect not found",
                                        className(type));
}

std::vector<EffectMenuDefine*> EffectService::getEffectList(EffectRole role, EffectMedia media, EffectMedia menuKind) {
    std::vector<EffectMenuDefine*> list;
    for (auto& [name, define] : effectMap) {
        // The default input effect is asked for only when the object menu is being listed, as no
        // other filter uses the answer.
        bool standsAlone = role == EffectRole::ObjectMenu && define.prototype->getDefaultInputEffect() != nullptr;
        // With media set to Video, effects of kind Video and VideoAudio pass and one of kind Audio
        // does not.
        if (passesRoleFilter(define.getRole(), role, standsAlone) && passesMediaFilter(define.getMediaKind(), media) &&
            passesMediaFilter(define.prototype->menuKind, menuKind))
            list.push_back(&define);
    }
    // The role is tested first because getMediaKind may have to read the alias file; aliases of
    // the wrong role are skipped without that.
    for (auto& alias : aliasList)
        if (passesRoleFilter(alias->getRole(), role, false) && passesMediaFilter(alias->getMediaKind(), media) &&
            passesMediaFilter(alias->getMenuKind(), menuKind))
            list.push_back(alias.get());
    // The map yields effects in no useful order and the aliases were appended after them, so the
    // sort is what puts both into one menu order.
    Menu::sortByOrder(list);
    return list;
}

std::vector<std::shared_ptr<EffectMenuDefine>> EffectService::getEffectEntries(EffectRole role, EffectMedia media,
                                                                               EffectMedia menuKind) {
    std::vector<std::shared_ptr<EffectMenuDefine>> entries;
    for (auto* define : getEffectList(role, media, menuKind)) {
        // An alias is handed out as its own shared pointer, so an entry stays valid when
        // reloadAliases empties the list. The other handles have an empty owner and never delete
        // the definition.
        auto alias = std::find_if(aliasList.begin(), aliasList.end(),
                                  [&](const std::shared_ptr<AliasDefine>& held) { return held.get() == define; });
        // Effect definitions live as long as the registry: their handles own nothing.
        entries.push_back(alias != aliasList.end()
                              ? std::shared_ptr<EffectMenuDefine>(*alias)
                              : std::shared_ptr<EffectMenuDefine>(std::shared_ptr<void>{}, define));
    }
    return entries;
}

std::vector<std::string> EffectService::getAliasList() {
    std::vector<Menu::MenuDefineBase*> all;
    // Effects are included as well as aliases, with no role or media filter.
    for (auto& [name, define] : effectMap) all.push_back(&define);
    for (auto& alias : aliasList) all.push_back(alias.get());
    Menu::sortByOrder(all);
    return Menu::collectLabels(all);
}

bool EffectService::isTextFile(std::string_view path) {
    auto extension = System::FileName::getExtension(path);
    // Answered before the file services are consulted, so text files are recognised even when none
    // are set. SVG files and media extensions count too, but only with the services.
    if (extension == "txt") return true;
    auto* files = fileServices.get();
    if (!files) return false;
    return files->isSvgFile(path) || files->isMediaExtension(extension);
}

std::optional<std::string> EffectService::getEffectNameForFile(std::string_view path) {
    if (System::FileName::getExtension(path) == "txt") return "テキスト";
    auto* files = fileServices.get();
    if (!files) return std::nullopt;
    // Tried before the media services; an SVG file that does not load as a document falls through
    // and is opened as a medium.
    if (files->isSvgFile(path) && files->loadsAsSvgDocument(path)) return "図形";
    const auto facts = files->openAnyMedia(path);
    if (!facts) return std::nullopt;
    // Pictures are tested before sound, so a movie with a sound track counts as a movie. A frame
    // count of 0 or 1 means a still image, 2 or more a movie.
    if (facts->hasVideo) return facts->frameCount <= 1 ? "画像ファイル" : "動画ファイル";
    if (facts->hasAudio) return "音声ファイル";
    return std::nullopt;
}

std::vector<MovementDefine*>
EffectService::getMovementList(const std::function<void(std::vector<MovementDefine*>&)>& filter) {
    std::vector<MovementDefine*> list;
    // An unlisted movement is left out of menus but can still be found by name.
    for (auto& [name, define] : movementMap)
        if (define.movement->listed) list.push_back(&define);
    // Runs before the sort, so the filter may add or remove entries without keeping any order.
    if (filter) filter(list);
    Menu::sortByOrder(list);
    return list;
}

EffectDefine& EffectService::getOutputEffect(EffectDefine& source) {
    // The choice follows the source's media kind; kinds without picture or sound, such as Camera,
    // end in the exception. The look-ups throw as well when the output effect is not registered.
    switch (source.getMediaKind()) {
    case EffectMedia::Video: {
        // A frame buffer source is drawn by the basic output, which keeps out of the camera's
        // depth order; other video sources get the standard drawing.
        const bool isFrameBuffer = source.prototype->kind == EffectKind::FrameBuffer;
        return findEffectOfKind(isFrameBuffer ? EffectKind::BasicOutput : EffectKind::StandardDrawing);
    }
    case EffectMedia::Audio: return findEffect("音声再生");
    case EffectMedia::VideoAudio: return findEffect("映像再生");
    default:
        throw System::buildMessageException("Effect::EffectService::getOutputEffect", "invalid input effect type.");
    }
}

} // namespace Effect
