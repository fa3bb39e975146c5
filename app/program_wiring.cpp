/*
 * Connects the program's subsystems at run time: a wire function hands a lower layer callbacks or
 * pointers to adapter objects, and its unwire partner withdraws them. Many callbacks look their
 * service up at each call and give an empty answer while it does not exist, so they can be
 * installed before that service and outlast it. Where a raw pointer is handed over instead, the
 * pointer is cleared first and its object destroyed or released afterwards. The adapters for
 * files, menu settings, the registry view and the model environment are file-level objects. The
 * order of calls matters: the model wiring takes the effect registry that the effect wiring
 * acquires, and the effect wiring reads the setting service.
 */
#include "app/program_wiring.h"

#include "app/output_window_seams.h"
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
#include "effect/script_runner.h"
#include "effects/builtin_effects.h"
#include "effects/camera_control.h"
#include "effects/choice_lists.h"
#include "effects/script_registry.h"
#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/logger.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "foundation/thread_priority.h"
#include "foundation/translate_service.h"
#include "io/input_service.h"
#include "io/output_service.h"
#include "io/render_output_source.h"
#include "io/saver_dialogs.h"
#include "io/shared_buffers.h"
#include "io/shared_output_buffers.h"
#include "media/direct2d_service.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "media/svg_document.h"
#include "media/yuv_format.h"
#include "model/edit_service.h"
#include "model/effect_model_environment.h"
#include "model/mask_scene_source.h"
#include "model/object.h"
#include "model/project_convert.h"
#include "model/project_lock.h"
#include "model/scene.h"
#include "model/service_effect_registry.h"
#include "model/undo_service.h"
#include "platform/media/ffmpeg_log.h"
#include "render/cache/cache_service.h"
#include "render/cache/input_source.h"
#include "render/cache/render_source.h"
#include "render/cache/waveform_cache.h"
#include "render/control_state.h"
#include "render/object_list.h"
#include "render/placement.h"
#include "render/render_service.h"
#include "render/section_time.h"
#include "script/script_host.h"
#include "script/script_limits.h"
#include "ui/dialogs/menu_define_dialog.h"
#include "ui/window/shortcut_table.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace App {
namespace {

using EditServiceInstance = System::Service<Edit::EditService>;

// ---- media

std::vector<std::string> colorSpaceNameList;
// Built once: the figure and transition choices of the registry's prototypes point into it.
std::optional<Effect::ChoiceLists> choiceLists;

// ---- input

// What the effect registry asks about files: SVG figures of the SVG documents, media through the
// input service and its open-file cache.
class ProgramFileServices : public Effect::EffectFileServices {
public:
    bool isSvgFile(std::string_view path) override { return Media::SvgDocument::isSvgFile(std::string(path)); }
    bool loadsAsSvgDocument(std::string_view path) override { return Media::SvgDocument::canLoad(std::string(path)); }
    // Either a video or an audio extension is enough. While there is no input service, no
    // extension counts as media.
    bool isMediaExtension(std::string_view extension) override {
        if (!Plugin::InputService::exists()) return false;
        auto& input = Plugin::InputService::get();
        const std::string text(extension);
        return input.isVideoExtension(text) || input.isAudioExtension(text);
    }
    // Everything but Audio is opened as video. A missing service and a file that cannot be had
    // give the same empty result, so a caller cannot tell the two apart.
    std::optional<Effect::MediaFileFacts> openMediaFile(std::string_view path, Effect::EffectMedia mediaKind) override {
        if (!Plugin::InputService::exists()) return std::nullopt;
        const int kind = mediaKind == Effect::EffectMedia::Audio ? Plugin::audioKind : Plugin::videoKind;
        return factsOf(Plugin::InputService::get().getInputFile(std::string(path), kind));
    }
    std::optional<Effect::MediaFileFacts> openAnyMedia(std::string_view path) override {
        if (!Plugin::InputService::exists()) return std::nullopt;
        return factsOf(Plugin::InputService::get().getMediaFile(std::string(path)));
    }
    // A constant 1 stands in while there is no input service, so a caller that compares counters
    // sees no change. Otherwise the value moves on when discardInputFiles advances it.
    unsigned mediaChangeCounter() override {
        return Plugin::InputService::exists() ? Plugin::InputService::get().changeCounter() : 1;
    }

private:
    // Copies the facts out by value, so the result does not keep the shared file open. A null file
    // becomes an empty optional rather than facts filled with zeros.
    static std::optional<Effect::MediaFileFacts> factsOf(const std::shared_ptr<Plugin::InputFile>& file) {
        if (!file) return std::nullopt;
        Effect::MediaFileFacts facts;
        facts.hasVideo = file->flag & Plugin::InputFile::hasVideo;
        facts.hasAudio = file->flag & Plugin::InputFile::hasAudio;
        facts.hasTrackCounts = file->flag & Plugin::InputFile::multiTrack;
        facts.frameCount = file->frameNum;
        facts.width = file->width;
        facts.height = file->height;
        // The value is capped before the cast so that it cannot turn negative: a rate of
        // 3000000000 becomes 2147483647. The scale below is capped in the same way, on its own.
        facts.rate = static_cast<int>(std::min<std::uint32_t>(file->rate, INT_MAX));
        facts.scale = static_cast<int>(std::min<std::uint32_t>(file->scale, INT_MAX));
        facts.pixelFormat = file->videoFormat;
        facts.videoTrackCount = file->videoTrackNum;
        facts.sampleCount = file->sampleNum;
        facts.sampleRate = file->audioRate;
        facts.channels = file->audioChannels;
        facts.bitsPerSample = file->audioBits;
        facts.sampleFormat = file->audioFormat;
        facts.audioTrackCount = file->audioTrackNum;
        // A file without a plug-in leaves readerName at its default.
        if (file->plugin) facts.readerName = file->plugin->name;
        return facts;
    }
};

// What the media caches read: files through the input service's open-file cache.
class ProgramInputSource : public Cache::InputSource {
public:
    // Only builds a name through a static function, so it needs no running input service, unlike
    // the reads below.
    std::string makeMultiTrackFileName(std::string_view path, unsigned int track) override {
        return Plugin::InputService::MakeMultiTrackFileName(std::string(path), track);
    }
    // These reads take the input service without asking whether it exists. That holds because
    // wireInput installs this source after acquiring the service, and unwireInput removes it
    // before the release.
    std::optional<int> videoFrameAt(const std::string& name, double time) override {
        auto file = Plugin::InputService::get().getInputFile(name, Plugin::videoKind);
        if (!file) return std::nullopt;
        return file->timeToFrame(time);
    }
    std::shared_ptr<Media::ImageBuffer> readVideo(const std::string& name, int frame) override {
        auto file = Plugin::InputService::get().getInputFile(name, Plugin::videoKind);
        if (!file) return nullptr;
        // A failed read ends as a null image, the same answer as for a missing file. readAudio
        // below differs: its exception travels on to the caller.
        try {
            return file->readVideo(frame);
        } catch (const std::exception&) {
            return nullptr; // the failure logged itself; the cache keeps no image
        }
    }
    // 0 means that the name gives no audio file; a caller has to test for it before dividing by
    // the rate.
    unsigned int audioRate(const std::string& name) override {
        auto file = Plugin::InputService::get().getInputFile(name, Plugin::audioKind);
        return file ? static_cast<unsigned int>(file->audioRate) : 0;
    }
    // A missing file counts as one with 0 samples.
    std::int64_t audioSampleCount(const std::string& name) override {
        auto file = Plugin::InputService::get().getInputFile(name, Plugin::audioKind);
        return file ? file->sampleNum : 0;
    }
    // A failed read raises; the audio cache's loader logs it.
    std::shared_ptr<Media::AudioBuffer> readAudio(const std::string& name, int block) override {
        auto file = Plugin::InputService::get().getInputFile(name, Plugin::audioKind);
        if (!file) return nullptr;
        return file->readAudio(block);
    }
};

// Neither input adapter holds state of its own. Both are static objects because wireInput hands
// out their addresses, which have to stay valid until unwireInput sets them back to null.
ProgramFileServices fileServices;
ProgramInputSource inputSource;

// The input side of discarding the caches: files opened under the old state are closed, and every
// media source reads its facts again.
void discardInputFiles() {
    // Reached in two ways: as the discard listener of the cache layer, and directly from
    // discardCaches when no cache service exists.
    if (!Plugin::InputService::exists()) return;
    auto& input = Plugin::InputService::get();
    // The files are closed before the counter moves. In the other order, a source that noticed the
    // new count could still be given a file opened under the old state.
    input.clearFileCache();
    input.advanceChangeCounter();
}

// ---- effects

// Menu definitions keep their label, order and hide in the main ini.
class MainIniMenuStore : public Menu::MenuSettingStore {
public:
    // Keeps a reference to the ini, not a copy, so the setting service that owns it must outlive
    // this store.
    explicit MainIniMenuStore(System::IniFile& ini) : ini_(ini) {}
    bool hasSection(std::string_view section) const override { return ini_.hasSection(section); }
    std::optional<std::string> getValue(std::string_view section, std::string_view key) const override {
        // A missing key gives an empty optional, while a key that is present with no text gives an
        // empty string. Callers can thus tell "never set" from "set to nothing".
        auto found = ini_.getSection(section);
        if (!found.hasKey(key)) return std::nullopt;
        return found.findValue(key).text;
    }
    void setValue(std::string_view section, std::string_view key, std::string_view value) override {
        // Creates the section or the key when it is not there yet, so a first write needs no
        // preparation.
        ini_.getOrCreateValue(section, key).text = std::string(value);
    }

private:
    System::IniFile& ini_;
};

// Created by wireEffects and lent out as a raw pointer. It must stay alive until unwireEffects has
// released the registry and saved the font menu settings.
std::unique_ptr<MainIniMenuStore> menuStore;

// ---- model

std::unique_ptr<Edit::ServiceEffectRegistry> registryView;
// Owned here like the registry view above, while the layers below hold plain pointers. unwireModel
// clears each pointer before it resets the object behind it.
std::unique_ptr<Edit::EffectModelEnvironment> modelEnvironment;

// Points into the edit service itself, so the result must not be kept beyond the service's life.
// It is null while there is no edit service.
const Edit::Project* openProject() {
    return EditServiceInstance::exists() ? &EditServiceInstance::get().project : nullptr;
}

// Render threads, under the project lock: the current scene changes only in edit sections.
std::optional<Resource::SceneSize> currentSceneSize() {
    // Two cases give an empty size: no edit service yet, and an edit service without a current
    // scene.
    if (!EditServiceInstance::exists()) return std::nullopt;
    const auto scene = EditServiceInstance::get().getCurrentScene();
    if (!scene) return std::nullopt;
    return Resource::SceneSize{scene->width, scene->height};
}

// ---- render

} // namespace

// Does nothing before the render service exists, and a key that matches none of the names below is
// ignored without a message.
void setRenderViewOption(const std::string& key, bool enable) {
    if (!Render::RenderService::exists()) return;
    // Without the preview panel the player keeps the level meter's setting alone.
    if (key == "VisibleLevelMeter") {
        Render::RenderService::get().player.visibleLevelMeter = enable ? 1 : 0;
        return;
    }
    auto& settings = Render::RenderService::get().video.settings;
    // Picks the setting's address by name; an unknown key ends in nullptr and nothing is stored.
    int* value = key == "CameraGrid"              ? &settings.cameraGrid
                 : key == "CameraFreeView"        ? &settings.cameraFreeView
                 : key == "VisibleClippingObject" ? &settings.visibleClippingObject
                                                  : nullptr;
    // The settings are plain ints that another thread may read at the same moment, hence the
    // atomic store. Accesses that overlap with it have to go through atomic_ref as well, or they
    // are a data race.
    if (value) std::atomic_ref<int>(*value).store(enable ? 1 : 0);
}

void wireSettings() {
    auto& settings = Setting::SettingService::get();
    // The lambda captures the service by reference, so unwireSettings has to run before the
    // setting service goes.
    System::Process::setPriorityProvider([&settings](std::string_view name) { return settings.threadPriority(name); });
}

void unwireSettings() { System::Process::setPriorityProvider({}); }

// The sink comes from the logger object, so the logger must exist here, and unwireLogger belongs
// before its end.
void wireLogger() { System::Log::setSink(Logger::get().sink()); }

void unwireLogger() { System::Log::setSink({}); }

void wireMediaLog() {
    Ffmpeg::setLogSink([](const std::string& line) { System::Log::write(System::Log::VERBOSE, "FFmpeg", line); });
}

void unwireMediaLog() { Ffmpeg::setLogSink({}); }

void wireMedia() {
    // Movies name their YUV colour space by the decoding table of system.conf, which the Direct3D
    // service has read.
    colorSpaceNameList.clear();
    // Copies the names, after the list was cleared, so that wiring a second time does not double
    // the entries.
    for (const auto& setting : Media::YUVformat::inputTable()) colorSpaceNameList.push_back(setting.name);
    // The getter hands out a reference to the file-level list, so a caller sees the names of the
    // latest wiring without a copy.
    Effect::setColorSpaceNames([]() -> const std::vector<std::string>& { return colorSpaceNameList; });
    // Two answers: the font names and the default family. Both fetch the Direct2D service at the
    // call without testing for it, so unwireMedia has to clear them before that service goes.
    Effect::setFontListSource({
        [] {
            std::vector<std::string> names;
            for (const auto* font : Media::Direct2DService::get().getFontListByName()) names.push_back(font->name);
            return names;
        },
        [] { return Media::Direct2DService::get().defaultFamily; },
    });
    // A second wiring keeps the existing lists. Building them anew would leave pointers into the
    // old ones dangling.
    if (!choiceLists) choiceLists.emplace(Effect::makeChoiceLists({}, Effect::builtinTransitionNames()));
    Effect::installChoiceLists(&*choiceLists);
    // The figures are the shared draw resources' own list, with the files of the figure folder.
    Effect::setFigureChoiceList(&Resource::ResourceService::get().figures.choices);
    // Masks take the filled figure; the list is read-only once built, so any render thread draws.
    Effect::setFigureRenderer([](int figure, int width, int height) -> std::unique_ptr<Media::ResourceBuffer> {
        // Tested before the casts below: a width of -1 would otherwise become 4294967295 as an
        // unsigned value and ask for a huge mask.
        if (width <= 0 || height <= 0) return nullptr;
        return Resource::createFigureMask(Resource::ResourceService::get().figures, figure,
                                          static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    });
    Effect::setTransitionChoiceList(&Resource::ResourceService::get().transitions.choices);
}

void unwireMedia() {
    Effect::setFigureRenderer({});
    // Only the installed pointer is withdrawn. The lists themselves stay built, and the next
    // wireMedia installs the same object again.
    Effect::installChoiceLists(nullptr);
    Effect::setFontListSource({});
    Effect::setColorSpaceNames({});
}

void wireInput() {
    // The phase of the older plug-ins stays empty until their host program exists: no "*.lmi" loads.
    auto& input = Plugin::InputService::acquire(Plugin::InputService::builtinPhases());
    // The filters are passed by address and belong to the input service, so unwireInput replaces
    // them with an empty set before it releases the service.
    Effect::setMediaFileFilters({&input.videoFilter(), &input.audioFilter(), &input.imageFilter()});
    // An older plug-in's setting dialog runs in its host while the main loop goes on.
    input.seams.setInputEnabled = [](bool enabled) {
        // Without a window there is no input to switch off, and the call does nothing.
        if (Window::WindowService::exists()) Window::WindowService::get().setInputEnabled(enabled);
    };
    // The adapters go in after the service was acquired, since the cache's source uses it
    // unchecked.
    Effect::setEffectFileServices(&fileServices);
    Cache::setInputSource(&inputSource);
    Cache::setDiscardListener(discardInputFiles);
}

void unwireInput() {
    // Undoes wireInput from its end: whatever could still reach the input service is withdrawn
    // first, and the service is released last.
    Cache::setDiscardListener({});
    Cache::setInputSource(nullptr);
    Effect::setEffectFileServices(nullptr);
    Effect::setMediaFileFilters({});
    Plugin::InputService::release();
}

void wireOutput() {
    // The service takes over the render source through the unique_ptr but gets only a pointer to
    // the event service. That one must already exist and has to outlive the output service.
    auto& output = Plugin::OutputService::acquire(Plugin::OutputService::builtinPhases(),
                                                  std::make_unique<Plugin::RenderOutputSource>(),
                                                  &System::Service<Event::EventService>::get());
    output.seams = makeOutputWindowSeams();
    // Waveforms are not computed while a file is written.
    Cache::setOutputJobQuery(
        [] { return Plugin::OutputService::exists() && Plugin::OutputService::get().runningJob(); });
    // The PNG saver's kind is chosen from a pop-up menu, the AVI and JPEG settings in dialogs.
    if (Window::WindowService::exists()) {
        // Works on a copy of the present dialogs, so entries that are not replaced below keep
        // their value when the set is installed again.
        Plugin::SaverDialogs dialogs = Plugin::saverDialogs();
        fillSaverDialogs(dialogs);
        dialogs.popupMenu = [](const std::vector<Plugin::SaverDialogs::MenuItem>& items) {
            Window::PopupMenu menu;
            // Stays -1 when the menu closes without a choice; otherwise it holds the index of the
            // item in the given list.
            int chosen = -1;
            for (std::size_t k = 0; k < items.size(); ++k) {
                // The handler takes k by value, as the loop goes on changing it, and chosen by
                // reference. With three items, picking the second one sets chosen to 1.
                const Window::MenuItemRef item =
                    menu.insertItem(items[k].text, [&chosen, k] { chosen = static_cast<int>(k); });
                menu.setRadioItem(item);
                Window::checkMenuItem(item, items[k].checked);
            }
            // The handler writes to a local variable, so it must have run by the time show
            // returns; the result is read straight after.
            menu.show();
            return chosen;
        };
        Plugin::setSaverDialogs(std::move(dialogs));
    }
}

void unwireOutput() {
    // The job query goes before the service it asks. The saver dialogs are emptied after the
    // release, so they remain available until the service is gone.
    Cache::setOutputJobQuery({});
    Plugin::OutputService::release();
    Plugin::setSaverDialogs({});
}

namespace {
// Not while a file is written, whose frames would lose what the stopped script draws.
bool askScriptsToStopForEdit() {
    // Returning false here means that no stop was requested: while a file is written, the edit is
    // left waiting for the render.
    if (Plugin::OutputService::exists() && Plugin::OutputService::get().runningJob()) return false;
    return Plugin::ScriptRunsStopped::askForEdit();
}
} // namespace

void wireScripts() {
    auto& scripts = System::Service<Plugin::ScriptService>::acquire();
    // Megabytes each Lua state may hold; 0 or less sets no limit.
    constexpr int defaultScriptMemoryLimit = static_cast<int>(Plugin::defaultMemoryLimit >> 20);
    // This value stands when there is no setting service or when the text below cannot be read as
    // a number.
    int megabytes = defaultScriptMemoryLimit;
    if (System::Service<Setting::SettingService>::exists()) {
        const auto& value =
            Setting::SettingService::get().system.document.getSection("Config").findValue("ScriptMemoryLimit");
        try {
            // A text that is no number raises, the assignment does not take place, and megabytes
            // keeps the default named in the warning.
            megabytes = value.toInt(defaultScriptMemoryLimit);
        } catch (const std::exception&) {
            System::Log::warn("Plugin::ScriptService", "ScriptMemoryLimit is no number: %d MB kept.",
                              defaultScriptMemoryLimit);
        }
    }
    // Widened before the shift, because 2048 << 20 no longer fits a 32-bit int. A setting of 256
    // gives 268435456 bytes, and a negative one is passed on as 0.
    scripts.setMemoryLimit(megabytes > 0 ? static_cast<std::size_t>(megabytes) << 20 : 0);
    // The runner belongs to the script service, so unwireScripts clears this pointer before the
    // release.
    Effect::setScriptRunner(&scripts.runner());
    // An edit that waits for a render's script asks it to stop: a script file has no deadline.
    static constexpr Edit::LongWaitHandler editWait{&askScriptsToStopForEdit,
                                                    &Plugin::ScriptRunsStopped::withdrawForEdit};
    // The lock receives an address, which is why the handler is static: a local one would be gone
    // once this function returns.
    Edit::ProjectLock::setLongWaitHandler(&editWait);
}

void unwireScripts() {
    // The wait handler goes first, so that no waiting edit asks scripts to stop while their host
    // is being taken down.
    Edit::ProjectLock::setLongWaitHandler(nullptr);
    Effect::setScriptRunner(nullptr);
    System::Service<Plugin::ScriptService>::release();
}

void endOutputJob() {
    if (Plugin::OutputService::exists()) Plugin::OutputService::get().endRunningJob();
}

void buildMediaCaches() {
    // The staging buffers first, so that no read can come before them.
    System::Service<Plugin::SharedBitmapBuffer>::acquire();
    System::Service<Plugin::SharedAudioBlockBuffer>::acquire();
    System::Service<Plugin::SharedOutputBitmapBuffer>::acquire();
    System::Service<Plugin::SharedRawAudioBuffer>::acquire();
    System::Service<Cache::CacheService>::acquire();
}

void releaseMediaCaches() {
    // The reverse of buildMediaCaches: the cache service goes first, while the staging buffers it
    // relies on still exist.
    System::Service<Cache::CacheService>::release();
    System::Service<Plugin::SharedRawAudioBuffer>::release();
    System::Service<Plugin::SharedOutputBitmapBuffer>::release();
    System::Service<Plugin::SharedAudioBlockBuffer>::release();
    System::Service<Plugin::SharedBitmapBuffer>::release();
}

void discardCaches() {
    // The caches empty themselves first and then tell the input side.
    if (Cache::CacheService::exists())
        Cache::CacheService::get().discard();
    else
        discardInputFiles();
    // Done after the caches and the open files were renewed, in either branch above. Otherwise the
    // video worker could go on showing images made from the old media.
    if (Render::RenderService::exists()) Render::RenderService::get().video.discardSteadyImages();
}

void refreshScripts() {
    // Without a registry there is nothing to refresh. The call is the same one that wireEffects
    // gives the registry as its script phase.
    if (Effect::EffectService::exists()) Effect::registerScripts(Effect::EffectService::get());
}

void wireEffects() {
    auto& settings = Setting::SettingService::get();
    // Has to exist before the font menu settings and the registry below, as both work with it.
    menuStore = std::make_unique<MainIniMenuStore>(settings.system.mainIni);
    Menu::setMenuSettingStore(menuStore.get());
    // The font menu needs the Direct2D service both to load and to save; without it the stored
    // settings are left untouched.
    if (Media::Direct2DService::exists())
        Dialog::FontMenuDialog::loadSettings(*menuStore, Media::Direct2DService::get());
    Effect::setEffectConfig(&settings.effect);
    Effect::EffectService::Phases phases;
    // Fills in the built-in phases first. The three assignments below come afterwards, so they
    // decide the script, preset and alias phases.
    Effect::setBuiltinPhases(phases);
    phases.scripts = &Effect::registerScripts;
    phases.presets = &Effect::EffectService::loadPresets;
    phases.aliases = [](Effect::EffectService& registry) { registry.reloadAliases(); };
    // Acquired last, when the menu store and the effect configuration are already in place for the
    // phases to use.
    Effect::EffectService::acquire(phases);
}

// The registry is released while the menu store is still installed, since menu definitions write
// through it. Clearing the store earlier would lose those values.
void unwireEffects() {
    // Menu definitions write their values back into the main ini as they go.
    Effect::EffectService::release();
    // The store is null when wireEffects did not run, and then there is nothing to save to.
    if (menuStore && Media::Direct2DService::exists())
        Dialog::FontMenuDialog::saveSettings(*menuStore, Media::Direct2DService::get());
    // Both borrowed pointers are cleared before the store is destroyed, so none is left pointing
    // at a dead object.
    Effect::setEffectConfig(nullptr);
    Menu::setMenuSettingStore(nullptr);
    menuStore.reset();
}

void wireModel() {
    // Takes the registry by reference without testing for it, so wireEffects must have run, and
    // unwireModel has to come before unwireEffects.
    registryView = std::make_unique<Edit::ServiceEffectRegistry>(Effect::EffectService::get());
    Edit::EffectRegistry::setCurrent(registryView.get());
    // The function is passed, not its result: openProject is asked anew, so a project that appears
    // later is found and a missing one gives null.
    Effect::setMaskSceneSource(Edit::makeMaskSceneSource(openProject));
    Resource::setSceneSizeSource(currentSceneSize);
    // The edit service is built after this step and asked for at each call.
    modelEnvironment = std::make_unique<Edit::EffectModelEnvironment>(
        []() -> Edit::EditService* { return EditServiceInstance::exists() ? &EditServiceInstance::get() : nullptr; });
    // Only a plain pointer is lent here; ownership stays with modelEnvironment.
    Effect::setModelEnvironment(modelEnvironment.get());
    Effect::EffectItemNumber::setOldValueConverter(&Edit::ProjectConvert::convertTrackValue);
}

void unwireModel() {
    Effect::EffectItemNumber::setOldValueConverter(nullptr);
    Resource::setSceneSizeSource({});
    Effect::setModelEnvironment(nullptr);
    modelEnvironment.reset();
    Effect::setMaskSceneSource({});
    // The registry view is withdrawn as the current one before it is destroyed on the next line.
    Edit::EffectRegistry::setCurrent(nullptr);
    registryView.reset();
}

// The shortcut table and the mouse service are both fetched unchecked, so both must exist by now.
// The services that the installed callbacks ask for may still be missing.
void wireShortcuts() {
    auto& table = Window::ShortcutTable::get();
    table.seams.setItemText = Window::WindowMenu::setItemText;
    table.seams.runMenuCommand = [](int id) {
        // A command is dropped when there is no menu manager.
        if (Window::WindowMenuManager::exists()) Window::WindowMenuManager::get().runCommand(id);
    };
    table.seams.cancelPress = [] {
        if (Window::WindowMouseService::exists()) Window::WindowMouseService::get().cancelDrag();
    };
    table.seams.recordingUndo = [] {
        // Answers false without an undo service, as if nothing were being recorded.
        return System::Service<Undo::UndoService>::exists() && Undo::UndoService::get().isRecording();
    };
    // The result tells the mouse service whether the table ran a shortcut for this key; without a
    // table the answer is false.
    Window::WindowMouseService::get().seams.executeShortcut = [](unsigned key, unsigned modifiers) {
        return Window::ShortcutTable::exists() && Window::ShortcutTable::get().executeShortcut(key, modifiers);
    };
}

void unwireShortcuts() {
    // Each side is tested by itself, because at the program's end one of the two may already be
    // gone.
    if (Window::WindowMouseService::exists()) Window::WindowMouseService::get().seams.executeShortcut = nullptr;
    if (Window::ShortcutTable::exists()) Window::ShortcutTable::get().seams = {};
}

void wireToolTips() {
    // The mouse service below is taken without a test of its own; the window service stands for
    // both.
    if (!Window::WindowService::exists()) return;
    auto& seams = Window::WindowMouseService::get().seams;
    seams.hideMoveToolTip = Window::ToolTips::hideAtMouseMove;
    seams.hideCursorToolTip = Window::ToolTips::hide;
    Effect::setToolTipHandler([](const std::string& text) { Window::ToolTips::showAtCursor(text); });
}

void unwireToolTips() {
    // Cleared before the test below, so that the handler goes even when the mouse service no
    // longer exists.
    Effect::setToolTipHandler({});
    if (!Window::WindowMouseService::exists()) return;
    auto& seams = Window::WindowMouseService::get().seams;
    seams.hideCursorToolTip = nullptr;
    seams.hideMoveToolTip = nullptr;
}

void wireKeyHolder(Edit::EditSeams::KeyHolder& keys) {
    // Looks the mouse service up at each call instead of keeping its address. Callbacks that
    // outlive the service therefore answer false or 0 and do not touch a dead object.
    const auto mouse = [] {
        return Window::WindowMouseService::exists() ? &Window::WindowMouseService::get() : nullptr;
    };
    keys.isCtrlDown = [mouse] { return mouse() && mouse()->platform().isKeyDown(17); };
    keys.hasHolder = [mouse] { return mouse() && mouse()->heldKeyObject() != nullptr; };
    // 0 also means that there is no mouse service; hasHolder tells whether an object is waiting at
    // all.
    keys.holderKeyCode = [mouse] { return mouse() ? static_cast<int>(mouse()->heldKey()) : 0; };
    keys.setHolder = [mouse](Window::WindowMouse* control, int keyCode) {
        // A null control is ignored, so this callback cannot be used to clear the held key.
        if (mouse() && control) mouse()->holdKey(*control, static_cast<unsigned>(keyCode));
    };
    keys.hasTextInput = [mouse] { return mouse() && mouse()->focus() != nullptr; };
}

void wirePlayback() {
    auto& player = Render::RenderService::get().player;
    Render::PlayerSeams seams;
    // Tested here to decide whether the player gets a timer at all, and again inside each
    // callback, because the window service may go while the player still holds them.
    if (Window::WindowService::exists()) {
        seams.registerTimer = [](Sync::Timer& timer, std::function<void()> tick) {
            // The tick function is moved into the window's handle table. Without the window
            // service it is dropped and the timer stays unregistered.
            if (Window::WindowService::exists())
                Window::WindowService::get().handles().registerHandle(timer, std::move(tick));
        };
        seams.unregisterTimer = [](Sync::Timer& timer) {
            if (Window::WindowService::exists()) Window::WindowService::get().handles().unregisterHandle(timer);
        };
        seams.refreshCursor = [] {
            if (Window::WindowService::exists() && Window::WindowMouseService::exists())
                Window::WindowService::get().refreshCursor();
        };
    }
    // Also done without a window: the empty seams then replace any set earlier.
    player.setSeams(std::move(seams));
    // Every box and dialog stops playback before it shows, so no frame advances behind it.
    System::setStopPlaybackHandler([] {
        if (Render::RenderService::exists()) Render::RenderService::get().player.stop(false);
    });
    // A scene switch waits until the waveform computations queued so far are done.
    if (EditServiceInstance::exists())
        EditServiceInstance::get().seams.waitWaveformLoader = [] {
            // Either the cache service or its waveform cache may be missing; the scene switch then
            // goes on without waiting.
            if (Cache::CacheService::exists() && Cache::CacheService::get().waveformCache)
                Cache::CacheService::get().waveformCache->cache.waitLoads();
        };
    if (System::Service<Translate::TranslateService>::exists())
        Translate::TranslateService::get().setPlaybackStopper([] {
            if (Render::RenderService::exists()) Render::RenderService::get().player.stop(false);
        });
}

void unwirePlayback() {
    System::setStopPlaybackHandler({});
    if (EditServiceInstance::exists()) EditServiceInstance::get().seams.waitWaveformLoader = {};
    if (System::Service<Translate::TranslateService>::exists())
        Translate::TranslateService::get().setPlaybackStopper({});
    if (Render::RenderService::exists()) {
        // Stopped while its seams are still in place, so that the player can take its timer out of
        // the window's handle table. Emptying the seams first would cut off that way.
        Render::RenderService::get().player.stop(false);
        Render::RenderService::get().player.setSeams({});
    }
}

// The texts are copied into strings of their own, so the result is a snapshot that later changes
// to the hooks do not alter.
std::vector<HookState> describeHooks() {
    std::vector<HookState> hooks;
    for (const auto* hook : System::registeredHooks()) {
        const auto& facts = hook->facts();
        // The values follow the field order of HookState. The two flags at the end are both bool,
        // so swapping them would compile without complaint.
        hooks.push_back({std::string(facts.name), std::string(facts.filledBy), hook->filled(),
                         std::string(facts.whenEmpty), facts.awaited, facts.aroundStartup});
    }
    return hooks;
}

void logHooks() {
    // Takes one snapshot for the whole loop. An empty hook is logged with what happens meanwhile,
    // so the log shows which answers are still missing.
    for (const auto& hook : describeHooks()) {
        if (hook.installed)
            System::Log::verbose("App::logHooks", "hook %s: installed (%s).", hook.name, hook.filledBy);
        else
            System::Log::verbose("App::logHooks", "hook %s: waiting for %s; while empty: %s.", hook.name, hook.filledBy,
                                 hook.whenEmpty);
    }
}

} // namespace App
