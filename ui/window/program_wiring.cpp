/*
 * Connects the effect and menu code to the settings, media, model and render services by
 * installing hooks: plain functions, lambdas, or pointers to objects held at file level. The wire
 * functions install them and the matching unwire functions clear them again. wireEffects acquires
 * the effect service that wireModel builds its registry view on, so it has to run first, and
 * unwireModel belongs before unwireEffects for the same reason. Where a hook holds a pointer to an
 * object that gets destroyed, the hook is cleared before the object goes. describeHooks takes a
 * snapshot of which hooks are filled, and logHooks writes it to the log.
 */
#include "ui/window/program_wiring.h"

#include "effect/effect_config.h"
#include "effect/effect_context.h"
#include "effect/effect_environment.h"
#include "effect/effect_file_services.h"
#include "effect/effect_item.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_menu_define.h"
#include "effect/effect_service.h"
#include "effect/image_services.h"
#include "effect/input_movie_effect.h"
#include "effect/menu_define_base.h"
#include "effect/model_environment.h"
#include "effect/move_effect.h"
#include "effect/object_frames.h"
#include "effect/placement_services.h"
#include "effect/scene_facts.h"
#include "effects/builtin_effects.h"
#include "effects/choice_lists.h"
#include "foundation/log.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "media/direct2d_service.h"
#include "media/yuv_format.h"
#include "model/edit_service.h"
#include "model/effect_model_environment.h"
#include "model/mask_scene_source.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/service_effect_registry.h"
#include "render/cache/cache_service.h"
#include "render/control_state.h"
#include "render/object_list.h"
#include "render/placement.h"
#include "render/render_service.h"
#include "render/resource_cache.h"
#include "render/section_time.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Window {
namespace {

using EditServiceInstance = System::Service<Edit::EditService>;

// ---- media

std::vector<std::string> colorSpaceNameList;
// Built once: the figure and transition choices of the registry's prototypes point into it.
std::optional<Effect::ChoiceLists> choiceLists;

// ---- effects

// Menu definitions keep their label, order and hide in the main ini.
class MainIniMenuStore : public Menu::MenuSettingStore {
public:
    // Keeps a reference, not a copy, so the ini has to outlive this store; unwireEffects destroys
    // the store while the setting service is still expected to be there.
    explicit MainIniMenuStore(System::IniFile& ini) : ini_(ini) {}
    bool hasSection(std::string_view section) const override { return ini_.hasSection(section); }
    // Returns nullopt for a missing key, which a caller can tell apart from a key that is present
    // with an empty text.
    std::optional<std::string> getValue(std::string_view section, std::string_view key) const override {
        auto found = ini_.getSection(section);
        if (!found.hasKey(key)) return std::nullopt;
        return found.findValue(key).text;
    }
    // Creates the section or key when missing and changes the ini in memory; writing the file is
    // not done here.
    void setValue(std::string_view section, std::string_view key, std::string_view value) override {
        ini_.getOrCreateValue(section, key).text = std::string(value);
    }

private:
    System::IniFile& ini_;
};

// Owns the store whose raw pointer the menu code holds between wireEffects and unwireEffects.
std::unique_ptr<MainIniMenuStore> menuStore;

// ---- model

std::unique_ptr<Edit::ServiceEffectRegistry> registryView;
// Owned here while the effect code holds a raw pointer to it, from wireModel to unwireModel.
std::unique_ptr<Edit::EffectModelEnvironment> modelEnvironment;

// The midpoints go out as a span, which does not own the ints: it holds good only while the object
// lives and its midpoint list is not resized.
Effect::ObjectFrames objectFrames(const Edit::Object& object) {
    return {object.start, object.end, std::span<const int>(object.midpoints)};
}

// Null while there is no edit service. It is handed over as a function and not as a project
// pointer, because the wiring runs before that service is built.
const Edit::Project* openProject() {
    return EditServiceInstance::exists() ? &EditServiceInstance::get().project : nullptr;
}

// ---- render

Effect::ControlFacts controlFacts(const Effect::ObjectTransformContext& placement) {
    // Starts from the defaults; the camera and group parts are filled independently, so an object
    // may have either, both or neither.
    Effect::ControlFacts facts;
    // Without a camera state the direction keeps its default, which is how the receiver can tell
    // that no camera applies.
    if (const auto* camera = Render::findCameraControlState(placement.cameraControl.get()))
        facts.cameraDirection = Effect::Vector3{camera->direction[0], camera->direction[1], camera->direction[2]};
    // The group fields are set together: the translation flag and the matrix mean something only
    // when group is true.
    if (const auto* group = Render::findGroupControlState(placement.groupControl.get())) {
        facts.group = true;
        facts.groupTranslationOnly = group->translationOnly;
        // World is the first factor and view the second; matrix products do not commute, so
        // swapping them would give a different screen matrix.
        facts.groupScreenMatrix = Render::multiply(group->world, group->view);
    }
    return facts;
}

// The preview setting is written on the main thread and read by the render threads.
bool visibleClippingObject() {
    // With no render service clipping objects count as visible, and the setter below drops its
    // value.
    if (!Render::RenderService::exists()) return true;
    // The setting is a plain int, so both sides go through atomic_ref: mixing in an ordinary read
    // or write while another thread uses it would be a data race. A value other than 0 counts as
    // visible.
    return std::atomic_ref<int>(Render::RenderService::Get().video.settings.visibleClippingObject).load() != 0;
}

// Stores 1 or 0 through the same kind of atomic_ref as the getter; the change is not announced to
// anyone from here.
void setVisibleClippingObject(bool visible) {
    if (!Render::RenderService::exists()) return;
    std::atomic_ref<int>(Render::RenderService::Get().video.settings.visibleClippingObject).store(visible ? 1 : 0);
}

// Filled once by a lambda that runs during static initialisation and constant afterwards.
// wireRender hands out its address, so it needs static storage.
const Effect::PlacementServices renderPlacements = [] {
    Effect::PlacementServices services;
    services.getObjectTransformContext = Render::getObjectTransformContext;
    services.getObjectLocalMatrix = Render::getObjectLocalMatrix;
    services.getObjectWorldMatrix = Render::getObjectWorldMatrix;
    services.getScreenMatrix = Render::getScreenMatrix;
    services.getViewProjectionMatrix = Render::getViewProjectionMatrix;
    services.getCameraGroupMatrix = Render::getCameraGroupMatrix;
    // This entry and the two visibility entries use the adapters above, while the matrix entries
    // point straight at the render functions.
    services.getControlFacts = controlFacts;
    services.getVisibleClippingObject = visibleClippingObject;
    services.setVisibleClippingObject = setVisibleClippingObject;
    return services;
}();

// The image cache of the cache service, while there is one; until then nothing loads.
class ServiceImageCaches : public Effect::ImageCaches {
public:
    // Returns null when there is no cache, just as a caller must expect for a picture that is not
    // available.
    std::shared_ptr<Media::ImageBuffer> getImage(const std::string& path) override {
        // The cache is looked up on each call and not remembered, so this object can be installed
        // before the cache service exists and stays usable after it is gone.
        auto* images = cache();
        return images ? Cache::getImage(*images, path) : nullptr;
    }
    void preloadImage(const std::string& path) override {
        if (auto* images = cache()) Cache::preloadImage(*images, path);
    }
    std::shared_ptr<Media::ImageBuffer> getMovieFrame(const std::string& source, int track, double seconds) override {
        auto* images = cache();
        return images ? Cache::getMovieFrame(*images, source, static_cast<unsigned>(track), seconds) : nullptr;
    }
    void preloadMovieFrame(const std::string& source, int track, double seconds) override {
        // A preload without a cache is dropped, not queued for later.
        if (auto* images = cache()) Cache::preloadMovieFrame(*images, source, static_cast<unsigned>(track), seconds);
    }

private:
    // Two separate conditions: the service may exist while its image cache is still empty. The
    // pointer returned is for the current call and should not be stored.
    static Cache::ImageCache* cache() {
        if (!Cache::CacheService::exists()) return nullptr;
        auto& service = Cache::CacheService::get();
        return service.imageCache ? &*service.imageCache : nullptr;
    }
};

// Holds no state of its own, so one object at file level serves for the whole run.
ServiceImageCaches imageCaches;

} // namespace

// Needs the Direct3D service to have read its configuration, and should run before wireEffects so
// that the choice lists exist when the effect prototypes are made.
void wireMedia() {
    // Movies name their YUV colour space by the decoding table of system.conf, which the Direct3D
    // service has read.
    colorSpaceNameList.clear();
    // The list is cleared first so that wiring a second time does not double the names. They keep
    // the order of the table, so position n here is entry n there.
    for (const auto& setting : Media::YUVformat::inputTable()) colorSpaceNameList.push_back(setting.name);
    // The return type is spelled out because a lambda with a deduced type would return a copy of
    // the vector instead of a reference to the file-level list.
    Effect::setColorSpaceNames([]() -> const std::vector<std::string>& { return colorSpaceNameList; });
    // The first function lists the font names, the second gives the default family. Both ask the
    // Direct2D service when called, so nothing is captured at wiring time.
    Effect::setFontListSource({
        [] {
            std::vector<std::string> names;
            for (const auto* font : Media::Direct2DService::Get().getFontListByName()) names.push_back(font->name);
            return names;
        },
        [] { return Media::Direct2DService::Get().defaultFamily; },
    });
    // A later call keeps the first lists: building them anew would leave pointers into the old
    // ones dangling.
    if (!choiceLists)
        choiceLists.emplace(Effect::makeChoiceLists(Effect::builtinFigureNames(), Effect::builtinTransitionNames()));
    // Installs the address of the value inside the optional, which stays put because the optional
    // is not reset or refilled.
    Effect::installChoiceLists(&*choiceLists);
}

void unwireMedia() {
    // Only the hooks are emptied. The lists themselves stay in memory, so pointers that prototypes
    // took into them remain valid.
    Effect::installChoiceLists(nullptr);
    Effect::setFontListSource({});
    Effect::setColorSpaceNames({});
}

// Needs the setting service, and that service has to stay until unwireEffects, since both the menu
// store and the effect configuration refer into it.
void wireEffects() {
    auto& settings = Setting::SettingService::get();
    menuStore = std::make_unique<MainIniMenuStore>(settings.system.mainIni);
    Menu::setMenuSettingStore(menuStore.get());
    Effect::setEffectConfig(&settings.effect);
    // The phases are filled in before acquire because it takes them as its argument. The menu
    // store and configuration are also in place by then, so whatever the service builds can find
    // them.
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    Effect::EffectService::acquire(phases);
}

void unwireEffects() {
    // Menu definitions write their values back into the main ini as they go.
    Effect::EffectService::release();
    // Comes after the release, so the configuration is still available while the service shuts
    // down.
    Effect::setEffectConfig(nullptr);
    // The pointer is cleared before the store is destroyed; the other order would leave the menu
    // code with a dangling pointer for a moment.
    Menu::setMenuSettingStore(nullptr);
    menuStore.reset();
}

// Requires the effect service from wireEffects, because the registry view is constructed from it.
void wireModel() {
    registryView = std::make_unique<Edit::ServiceEffectRegistry>(Effect::EffectService::get());
    Effect::setObjectFramesLookup(objectFrames);
    Effect::setSceneFactsLookup(Edit::getEffectSceneFacts);
    // Passes the lookup function itself, so the project is found when a mask scene is asked for.
    Effect::setMaskSceneSource(Edit::makeMaskSceneSource(openProject));
    // The edit service is built after this step and asked for at each call.
    modelEnvironment = std::make_unique<Edit::EffectModelEnvironment>(
        []() -> Edit::EditService* { return EditServiceInstance::exists() ? &EditServiceInstance::get() : nullptr; });
    // Hands over a raw pointer; modelEnvironment above keeps the ownership.
    Effect::setModelEnvironment(modelEnvironment.get());
}

// Undoes wireModel in reverse order. The environment hook is emptied before its object is
// destroyed, and the registry view goes last, while the effect service is still there.
void unwireModel() {
    Effect::setModelEnvironment(nullptr);
    modelEnvironment.reset();
    Effect::setMaskSceneSource({});
    Effect::setSceneFactsLookup(nullptr);
    Effect::setObjectFramesLookup(nullptr);
    registryView.reset();
}

// Installs functions and file-level objects without asking a render or cache service for anything,
// so those services may come later.
void wireRender() {
    Effect::setSectionLookup(Render::getObjectSectionTime);
    Effect::setPlacementServices(&renderPlacements);
    Effect::setImageCaches(&imageCaches);
    // Wraps the member function in a lambda, as the hook takes the cache as an ordinary argument.
    Effect::setTemporaryImageLookup(
        [](Render::ResourceCache& cache, const std::string& name) { return cache.find(name); });
}

void unwireRender() {
    Effect::setImageCaches(nullptr);
    Effect::setPlacementServices(nullptr);
    Effect::setTemporaryImageLookup(nullptr);
    Effect::setSectionLookup(nullptr);
}

// Builds the list afresh from the hooks' present state. A row gives the hook's name, who fills it,
// whether it is filled now and what happens while it is empty.
std::vector<HookState> describeHooks() {
    // Tests for the edit service first, since the shell and section hooks live inside it. Without
    // the service the test is not run and the hook is reported as not installed.
    const auto edit = [](const std::function<bool(Edit::EditService&)>& test) {
        return EditServiceInstance::exists() && test(EditServiceInstance::get());
    };
    // The same guard for the playback stopper, which lives in the translate service.
    const auto translator = [](const std::function<bool(Translate::TranslateService&)>& test) {
        return System::Service<Translate::TranslateService>::exists() && test(Translate::TranslateService::get());
    };
    const char* raises = "raises";
    // Some rows judge by a sign and not by the hook itself: the choice lists count as installed
    // when they have labels, the file filters when the video filter is set, the control factory by
    // its Number kind, and the setting panel hooks by rebuildSetting alone.
    std::vector<HookState> hooks{
        // The effect framework.
        {"Menu::setMenuSettingStore", "setting service", Menu::menuSettingStore() != nullptr,
         "definitions keep their defaults"},
        {"Effect::setEffectConfig", "setting service", Effect::hasEffectConfig(), "no older names are renamed"},
        {"Effect::setColorSpaceNames", "YUV colour settings", Effect::hasColorSpaceNames(), raises},
        {"Effect::setFontListSource", "font service", Effect::hasFontListSource(), "no fonts are listed"},
        {"Effect::setFigureChoiceList", "shared draw resources", !Effect::figureChoiceList().labels.empty(),
         "nothing is written for a figure"},
        {"Effect::setTransitionChoiceList", "shared draw resources", !Effect::transitionChoiceList().labels.empty(),
         "nothing is written for a wipe"},
        {"Effect::setObjectFramesLookup", "object model", Effect::hasObjectFramesLookup(), raises},
        {"Effect::setSceneFactsLookup", "object model", Effect::hasSceneFactsLookup(), raises},
        {"Effect::setMaskSceneSource", "object model", Effect::hasMaskSceneSource(), "no scene is known"},
        {"Effect::setModelEnvironment", "object model", Effect::hasModelEnvironment(), raises},
        {"Effect::setSectionLookup", "render engine", Effect::hasSectionLookup(), raises},
        {"Effect::setPlacementServices", "render engine", Effect::hasPlacementServices(), raises},
        {"Effect::setTemporaryImageLookup", "render engine", Effect::hasTemporaryImageLookup(),
         "no temporary image is found"},
        {"Effect::setImageCaches", "image and movie-frame caches", Effect::imageCaches() != nullptr,
         "no picture or scene frame is loaded"},
        {"Effect::setFigureRenderer", "figure list", Effect::hasFigureRenderer(), "no figure is drawn"},
        {"Effect::setSettingPanelAccess", "object setting panels", Effect::hasSettingPanelAccess(),
         "a click selects no section"},
        {"Effect::setClippingSwitchIcon", "window service", Effect::hasClippingSwitchIcon(),
         "the clipping switch has no picture"},
        {"Effect::setEffectFileServices", "input service and SVG documents", Effect::effectFileServices() != nullptr,
         "no file is a figure and no medium opens"},
        {"Effect::setToolTipHandler", "window service", Effect::hasToolTipHandler(), "no medium information is shown"},
        {"Effect::setMediaFileFilters", "input service", Effect::mediaFileFilters().video != nullptr,
         "file items offer no filter"},
        {"Effect::AliasDefine::setEnvironment", "object model environment", Effect::AliasDefine::hasEnvironment(),
         "aliases load nothing"},
        {"Effect::EffectItemNumber::setOldValueConverter", "older exchange file import",
         Effect::EffectItemNumber::hasOldValueConverter(), "older texts are read as they stand"},
        {"Effect::setControlFactory", "object setting panels", Effect::hasControlFactory(Effect::ControlKind::Number),
         "items have no control"},
        // The object model.
        {"Edit::EffectRegistry::setCurrent", "effect registry", Edit::EffectRegistry::current() != nullptr, raises},
        {"Edit::EditShell::saveFileDialog", "window service",
         edit([](auto& e) { return bool(e.shell.saveFileDialog); }), "cancelled"},
        {"Edit::EditShell::footerProgress", "window service",
         edit([](auto& e) { return bool(e.shell.footerProgress); }), "nothing shown"},
        {"Edit::EditShell::sceneDialog", "dialogs", edit([](auto& e) { return bool(e.shell.sceneDialog); }),
         "cancelled"},
        {"Edit::EditShell::inputStringDialog", "dialogs", edit([](auto& e) { return bool(e.shell.inputStringDialog); }),
         "cancelled"},
        {"Edit::EditShell::waitWaveformLoader", "caches",
         edit([](auto& e) { return bool(e.shell.waitWaveformLoader); }), "nothing to wait for"},
        {"Edit::EditShell::keyHolder", "mouse service", edit([](auto& e) { return bool(e.shell.keyHolder.hasHolder); }),
         "no key is held"},
        {"Edit::SectionHooks::stopPlayback", "movie player", edit([](auto& e) { return bool(e.hooks.stopPlayback); }),
         "skipped"},
        {"Edit::SectionHooks (setting, time, colour and text windows)", "setting panels",
         edit([](auto& e) { return bool(e.hooks.rebuildSetting); }), "skipped"},
        // Foundation.
        {"Translate::TranslateService::setPlaybackStopper", "movie player",
         translator([](auto& t) { return t.hasPlaybackStopper(); }), "nothing to stop"},
    };
    return hooks;
}

// Reports the state at the moment of the call, so it tells most once the wiring steps have run.
void logHooks() {
    for (const auto& hook : describeHooks()) {
        // An empty hook is logged with its provider and its effect, so the log alone explains a
        // feature that does nothing.
        if (hook.installed)
            System::Log::verbose("Window::logHooks", "hook %s: installed (%s).", hook.name, hook.filledBy);
        else
            System::Log::verbose("Window::logHooks", "hook %s: waiting for %s; while empty: %s.", hook.name,
                                 hook.filledBy, hook.whenEmpty);
    }
}

} // namespace Window
