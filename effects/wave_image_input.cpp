/*
 * Turns the sound of one frame into a picture. prefetchVideo starts the work early, either
 * preloading the file's sound or requesting the scene's, whose buffer travels in the context;
 * inputVideo later fetches or waits for that sound and passes it to drawSound. There planDrawing
 * works out the shader, constants and values without touching the GPU, and the values are uploaded
 * as a one-row texture for the draw. The remaining methods serve the editor: presets, file
 * handling and edit events. The shader record is shared between instances, while the items belong
 * to each one.
 */
#include "effects/wave_image_input.h"

#include "effect/effect_file_services.h"
#include "effect/model_environment.h"
#include "effects/media_source_calls.h"
#include "media/audio_buffer.h"
#include "media/direct3d_instance.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/audio_render_section.h"
#include "render/cache/cache_service.h"
#include "render/cache/render_source.h"
#include "render/render_service.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

namespace Effect {
namespace {

// The shaders read the block with std140 offsets.
static_assert(offsetof(WaveImageInput::Constants, color) == 0);
static_assert(offsetof(WaveImageInput::Constants, size) == 16);
static_assert(offsetof(WaveImageInput::Constants, res) == 24);
static_assert(offsetof(WaveImageInput::Constants, pad) == 32);
static_assert(offsetof(WaveImageInput::Constants, vol) == 40);
// The members end at byte 44; the 16-byte alignment of the struct pads it to 48, a whole number of
// std140 vec4 slots.
static_assert(sizeof(WaveImageInput::Constants) == 48);

constexpr int maxBands = 1024;

// None while the file is unknown or the position lies outside it (no sound, so no picture).
std::optional<MediaAudioCall> fileSoundCall(WaveImageInput& source, const EffectContext& context) {
    // The media information has to be loaded before mediaLength is compared below.
    if (!context.scene || !source.loadMediaInfo(context.facts)) return std::nullopt;
    Cache::AudioCache* cache = Cache::findAudioCache();
    if (!cache) return std::nullopt;
    const double x = source.getPlayPositionInRange(context);
    // The end is exclusive: a position equal to the length already counts as outside.
    if (x >= source.mediaLength) return std::nullopt;
    const Render::FrameAudioRange range = Render::getFrameAudioRange(context);
    if (range.count <= 0 || range.rate <= 0) return std::nullopt;
    MediaAudioCall call;
    call.cache = cache;
    call.request = {range.offset, static_cast<std::uint32_t>(range.rate)};
    call.count = static_cast<std::uint32_t>(range.count);
    call.offset = x - source.getSpeedPlayTime(context);
    call.speed = source.getPlaySpeed(context);
    return call;
}

// A cell setting that applies when it lies between 1 and the limit; otherwise one cell per pixel.
int cellsOr(int value, int limit) { return value >= 1 && value <= limit ? value : limit; }

// Copies the values into a count x 1 float texture by way of a CPU image that lives only for this
// call. drawSound has already turned away an empty list, so the width is at least 1.
std::unique_ptr<Media::ResourceBuffer> uploadValues(const std::vector<float>& values) {
    const auto count = static_cast<std::uint32_t>(values.size());
    auto image = Media::ImageBuffer::create(Media::DxgiFormat::R32Float, count, 1);
    std::memcpy(image->row(0), values.data(), values.size() * sizeof(float));
    auto texture = std::make_unique<Media::ResourceBuffer>(count, 1, Media::DxgiFormat::R32Float);
    texture->createTexture2D(image.get());
    return texture;
}

} // namespace

// The order here is the order of the button's menu, and the chosen row is used directly as the
// index in choosePreset. Zeros in the four numbers stand for automatic cells and no spacing.
const std::vector<WaveImageInput::Preset>& WaveImageInput::presets() {
    static const std::vector<Preset> table{
        {"Type1", 0, 0, 0, 0, false, false},    {"Type2", 200, 100, 50, 50, false, false},
        {"Type3", 32, 40, 25, 25, true, false}, {"Type4", 0, 0, 0, 0, true, false},
        {"Type5", 40, 40, 80, 0, true, true},
    };
    return table;
}

WaveImageInput::WaveImageInput() {
    writeEffectHeader(*this, "音声波形表示", EffectRole::Input, EffectMedia::Video);
    // The inherited pointers are aimed at this object's own items, so the shared media code works
    // on them. They are set before setupPlayPositionItem runs at the end of the constructor.
    playPosition = &playPositionItem;
    playSpeed = &playSpeedItem;
    file = &fileItem;
    mediaKind = EffectMedia::Audio;
    // Changes of the speed and the file are announced, and editEvent tells the two apart by the
    // item's address.
    playSpeedItem.notifyChange = true;
    fileItem.filter = mediaFileFilters().audio;
    fileItem.notifyChange = true;
    setDefaultColor(color, 255, 255, 255);
    // The preset button's menu writes the chosen preset into this source of the shown object.
    presetButton.action = [this](Component::EffectItemBaseControl& row) {
        SettingButtonMenu menu;
        for (const auto& preset : presets()) menu.entries.emplace_back(preset.name);
        // The object's effect list is searched for this source because choosePreset needs the
        // owning shared pointer, not the bare one. If the source is not in the shown object,
        // nothing is written.
        menu.choose = [this](const std::shared_ptr<Edit::Object>& shown, int entry) {
            if (!shown || entry < 0) return;
            for (const auto& effect : shown->effects)
                if (effect.get() == this)
                    choosePreset(std::static_pointer_cast<WaveImageInput>(effect), static_cast<std::size_t>(entry));
        };
        showSettingButtonMenu(row, std::move(menu));
    };
    // The three buttons share one row, a third each.
    presetButton.left = 0.0f;
    presetButton.right = 0.333f;
    spectrum.left = 0.333f;
    spectrum.right = 0.666f;
    mirror.left = 0.666f;
    mirror.right = 1.0f;
    for (auto* item : {&horizontalResolution, &verticalResolution}) {
        setIntegerRange(*item, 0, 0, 4000);
        item->zeroLabel = "---";
    }
    for (auto* item : {&horizontalSpace, &verticalSpace}) {
        setIntegerRange(*item, 0, 0, 100);
        item->zeroLabel = "---";
    }
    setupPlayPositionItem();
    label = "カスタムオブジェクト";
}

std::shared_ptr<EffectBase> WaveImageInput::createInstance() { return std::make_shared<WaveImageInput>(); }

void WaveImageInput::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    // The order must match the Shader enum, whose value indexes the record's shaders: plain,
    // SPECTRUM, then SPECTRUM with MIRROR.
    resource_ = makeShaderRecord<3>({{"wave_image.frag", {}},
                                     {"wave_image.frag", "#define SPECTRUM\n"},
                                     {"wave_image.frag", "#define SPECTRUM\n#define MIRROR\n"}},
                                    sizeof(Constants));
}

// Takes over the prototype's record instead of compiling the shaders again; a prototype of another
// type leaves this one's record as it was.
void WaveImageInput::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<WaveImageInput*>(&prototype)) resource_ = same->resource_;
}

void WaveImageInput::prefetchVideo(EffectContext& context) {
    // Drops a buffer left from earlier use, so that inputVideo cannot draw it when this call
    // requests nothing.
    context.preparedAudio.reset();
    if (!fileItem.path.empty()) {
        // Built by the same function as the call in inputVideo, so both ask for the same stretch
        // of sound as long as the context and settings agree.
        if (const auto call = fileSoundCall(*this, context)) call->preload(fileItem.path, 0);
        return;
    }
    // The scene's sound of the frame; its buffer goes to the object task with the context.
    Render::RenderService* render = Cache::renderService();
    if (render && context.scene) context.preparedAudio = render->audio.requestSceneAudio(context.scene, context.frame);
}

ImageHandle WaveImageInput::inputVideo(EffectContext& context) {
    if (!fileItem.path.empty()) {
        // The call is worked out anew rather than carried over from prefetchVideo, so the file
        // route also works without a prefetch. The scene route below does depend on one.
        const auto call = fileSoundCall(*this, context);
        if (!call) return nullptr;
        const auto sound = call->fetch(fileItem.path, 0);
        return sound ? drawSound(context, *sound) : nullptr;
    }
    // Taken from the context: the buffer lives no longer than this draw needs it.
    const auto buffer = std::move(context.preparedAudio);
    if (!buffer) return nullptr;
    // The audio worker always sets the event, without samples when the render failed, was
    // dropped or the worker stopped.
    buffer->wait();
    return drawSound(context, *buffer);
}

// Reads the settings at the context and chooses between two kinds of values: mono samples for the
// waveform, or spectrum bands. The constants after the branch are common to both; only the
// columns, the volume scale and the shader differ.
WaveImageInput::Plan WaveImageInput::planDrawing(const EffectContext& context, const Media::AudioBuffer& sound) const {
    Plan plan;
    const int w = roundToInt(width.getValue(context));
    const int h = roundToInt(height.getValue(context));
    const double level = volume.getValue(context) * 0.01;
    int columns = 0;
    if (!spectrum.value) {
        // One channel, the sum of both.
        Media::RawAudioBuffer mono;
        mono.channels = 1;
        mono.format = Media::AudioFormat::IeeeFloat;
        mono.bits = 32;
        mono.blockAlign = 4;
        sound.convertTo(mono);
        // Keeps the row within the texture limit: 1600 samples stay 1600, while 10000 are cut to
        // the first 8000.
        const int n = std::min(mono.sampleCount, maxValues);
        const auto* samples = reinterpret_cast<const float*>(mono.data.data());
        plan.values.assign(samples, samples + std::max(n, 0));
        // With 1600 samples, a setting of 200 gives 200 columns; with 150 samples it gives 150,
        // never more columns than values. Automatic uses the picture's width, even when that
        // exceeds the sample count.
        columns = horizontalResolution.value > 0 ? std::min(horizontalResolution.value, n) : w;
        // Volume 100 makes the level 1, so a sample is scaled by 0.25 here, where the spectrum
        // scales by 1/8192.
        plan.constants.vol = static_cast<float>(level * 0.25);
        plan.shader = Shader::Waveform;
    } else {
        // At width 800, a setting of 40 gives 40 bands, and 0 or 900 gives 800; at width 1920,
        // automatic is held to 1024.
        const int bands = std::min(cellsOr(horizontalResolution.value, w), maxBands);
        plan.values = sound.getSpectrum(bands);
        if (plan.values.size() > static_cast<std::size_t>(maxValues)) plan.values.resize(maxValues);
        // Taken from what getSpectrum returned, not from the number requested, so columns and
        // values stay one to one.
        columns = static_cast<int>(plan.values.size());
        plan.constants.vol = static_cast<float>(level / 8192);
        plan.shader = mirror.value ? Shader::MirroredSpectrum : Shader::Spectrum;
    }
    plan.constants.color[0] = color.red / 255.0f;
    plan.constants.color[1] = color.green / 255.0f;
    plan.constants.color[2] = color.blue / 255.0f;
    plan.constants.color[3] = 1.0f;
    plan.constants.size[0] = w;
    plan.constants.size[1] = h;
    plan.constants.res[0] = columns;
    plan.constants.res[1] = cellsOr(verticalResolution.value, h);
    // Space 0 gives 0.5, a fully drawn cell; 50 gives 0.25, half of it; 100 gives 0.
    plan.constants.pad[0] = static_cast<float>((100 - horizontalSpace.value) * 0.005);
    plan.constants.pad[1] = static_cast<float>((100 - verticalSpace.value) * 0.005);
    return plan;
}

ImageHandle WaveImageInput::drawSound(const EffectContext& context, const Media::AudioBuffer& sound) {
    constexpr const char* place = "Effect::WaveImageInput::inputVideo";
    // No sound (a scene render that failed, say): no picture, not the picture of silence.
    if (sound.getSampleCount() <= 0) return nullptr;
    const Plan plan = planDrawing(context, sound);
    if (plan.values.empty()) return nullptr;
    auto& record = requireRecord(resource_, place);
    auto target = createWorkImage(plan.constants.size[0], plan.constants.size[1], place);
    const auto values = uploadValues(plan.values);
    // The record may be shared with other instances, so the block is written anew for each draw,
    // before the shader reads it.
    record.constants.update(&plan.constants);
    record.shaders[static_cast<std::size_t>(plan.shader)]->drawSourceWithConstants(*target, *values, &record.constants,
                                                                                   nullptr);
    return target;
}

std::string WaveImageInput::getDisplayName() {
    if (fileItem.path.empty()) return EffectBase::getDisplayName();
    return fileNameOf(fileItem.path);
}

bool WaveImageInput::editEvent(EditEvent& event) {
    switch (event.kind) {
    case EditEventKind::ItemChanged: {
        const auto* item = std::get_if<EffectItem*>(&event.detail);
        // An event without an item, or with any other than the speed, goes on to openFile.
        if (item && *item == &playSpeedItem) return fitObjectToMediaLength(event);
        return openFile(event);
    }
    case EditEventKind::FileArrived:
        if (const auto* path = std::get_if<std::string>(&event.detail)) return setFile(event, *path);
        return false;
    case EditEventKind::FramesChanged:
    case EditEventKind::StartChanged:
    case EditEventKind::EndChanged: return adjustPlayPositionOnEdit(event);
    case EditEventKind::ShowMediaInfo: return getMediaInfoText(event.facts);
    default: return false;
    }
}

bool WaveImageInput::canOpenFile(const EffectItem*, std::string_view path) {
    return opensAsMedia(path, EffectMedia::Audio);
}

void WaveImageInput::customizeSetting(Component::EffectSetting& block) { pressShowsInformation(block, fileItem); }

// Neither opens an edit section nor records anything; choosePreset wraps it for a change made by
// the user.
void WaveImageInput::applyPreset(const Preset& preset) {
    horizontalResolution.value = preset.horizontalResolution;
    verticalResolution.value = preset.verticalResolution;
    horizontalSpace.value = preset.horizontalSpace;
    verticalSpace.value = preset.verticalSpace;
    spectrum.value = preset.spectrum;
    mirror.value = preset.mirror;
}

void WaveImageInput::choosePreset(const std::shared_ptr<WaveImageInput>& effect, std::size_t preset) {
    constexpr const char* place = "Effect::WaveImageInput::choosePreset";
    if (!effect || preset >= presets().size()) return;
    auto& environment = modelEdits(place);
    environment.runEditSection([&](Edit::UpdateSection& section) {
        environment.setChangeFlags(section);
        // Recording comes before the values change, so that undo has the old ones to return to.
        environment.recordEffectUpdate(section, effect);
        effect->applyPreset(presets()[preset]);
    });
}

} // namespace Effect
