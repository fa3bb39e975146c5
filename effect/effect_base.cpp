/*
 * Supplies the fallback behaviour of an effect and its links to the setting panel. Some operations
 * throw until a concrete class overrides them, while the optional ones do nothing or return a
 * neutral value. Three handlers at file scope carry requests from effects to the panel, and a
 * request made while its handler is empty is dropped. Item changes travel the other way, through
 * notifyItemChanged into the virtual editEvent.
 */
#include "effect/effect_base.h"

#include "effect/effect_environment.h"
#include "foundation/exception.h"
#include "foundation/hook.h"

#include <string>

namespace Effect {
namespace {

// Because it never returns, fallbacks with a result type can end in this call without a return
// statement.
[[noreturn]] void notImplemented(const char* operation) {
    throw System::buildMessageException(std::string("Effect::EffectBase::") + operation, "not implement.");
}

} // namespace

EffectBase::~EffectBase() = default;

ImageHandle EffectBase::inputVideo(EffectContext&) { notImplemented("inputVideo"); }

bool EffectBase::solidFrameFill(EffectContext&, float[4]) { return false; }

void EffectBase::prefetchVideo(EffectContext&) {}

void EffectBase::outputVideo(EffectContext&, Media::RenderBuffer&, Media::ResourceBuffer&) {
    notImplemented("outputVideo");
}

void EffectBase::publishAnchors(EffectContext&, int, int) {}

ObjectTransformContext EffectBase::getOutputView(EffectContext&) { notImplemented("getOutputView"); }

// The image parameter is destroyed on the way out of the call, so it is released before the
// caller sees the error.
ImageHandle EffectBase::filterVideo(EffectContext&, ImageHandle) { notImplemented("filterVideo"); }

void EffectBase::controlVideo(EffectContext&) {}

AudioHandle EffectBase::inputAudio(AudioEffectContext&) { notImplemented("inputAudio"); }

void EffectBase::prefetchAudio(AudioEffectContext&) {}

void EffectBase::outputAudio(AudioEffectContext&, Media::AudioBuffer&, Media::AudioBuffer&) {
    notImplemented("outputAudio");
}

// The parameter owns the block, so a caller that moved its handle in no longer has the audio after
// the error.
AudioHandle EffectBase::filterAudio(AudioEffectContext&, AudioHandle) { notImplemented("filterAudio"); }

void EffectBase::controlAudio(AudioEffectContext&) {}

const EffectDefine* EffectBase::getDefaultInputEffect() { return nullptr; }

std::string EffectBase::getDisplayName() { return translateName(name ? name : ""); }

// Zero answers both queries at once: no audio, and an audio track count of 0.
int EffectBase::getStreamInfo(int) { return 0; }

EffectItemInteger& EffectBase::getLayerRange() { notImplemented("getLayerRange"); }

std::shared_ptr<Media::WaveformBuffer> EffectBase::getWaveform() { return {}; }

float EffectBase::getWaveformPosition(EffectContext&) { notImplemented("getWaveformPosition"); }

// Raises where editEvent merely answers false, so an effect whose anchors can be dragged or
// clicked must override this.
bool EffectBase::anchorEvent(Anchor::AnchorEvent&) { notImplemented("anchorEvent"); }

bool EffectBase::editEvent(EditEvent&) { return false; }

bool EffectBase::canOpenFile(const EffectItem*, std::string_view) { return false; }

void EffectBase::initDefault() {}

void EffectBase::updateItemState() {}

void EffectBase::customizeSetting(Component::EffectSetting&) {}

namespace {

// Installed by the setting panel on the main thread; read on the main thread.
SettingPressHandler settingPress;
// The lambda reads the variable at each call, so the probe reports whether a handler is installed
// now, not at start-up.
const System::HookProbe settingPressHook{
    {"Effect::setSettingPressHandler", "object setting panels", "a press on a source's file row does nothing", false},
    [] { return static_cast<bool>(settingPress); }};

} // namespace

void setSettingPressHandler(SettingPressHandler handler) { settingPress = std::move(handler); }

void pressShowsInformation(Component::EffectSetting& block, const EffectItem& item) {
    if (settingPress) settingPress(block, item);
}

namespace {

SettingFileMenuHandler settingFileMenu;
const System::HookProbe settingFileMenuHook{
    {"Effect::setSettingFileMenuHandler", "object setting panels", "a source's file row offers no menu", false},
    [] { return static_cast<bool>(settingFileMenu); }};

} // namespace

void setSettingFileMenuHandler(SettingFileMenuHandler handler) { settingFileMenu = std::move(handler); }

void addSettingFileMenu(Component::EffectSetting& block, const EffectItem& item, SettingFileMenu menu) {
    // Without a handler the menu and its callbacks are destroyed with the parameter, and none of
    // them runs.
    if (settingFileMenu) settingFileMenu(block, item, std::move(menu));
}

namespace {

SettingButtonMenuHandler settingButtonMenu;
const System::HookProbe settingButtonMenuHook{
    {"Effect::setSettingButtonMenuHandler", "object setting panels", "a button row opens no menu", false},
    [] { return static_cast<bool>(settingButtonMenu); }};

} // namespace

void setSettingButtonMenuHandler(SettingButtonMenuHandler handler) { settingButtonMenu = std::move(handler); }

void showSettingButtonMenu(Component::EffectItemBaseControl& row, SettingButtonMenu menu) {
    if (settingButtonMenu) settingButtonMenu(row, std::move(menu));
}

// With this empty result EffectDefine::createEffect also returns empty, and resetDefaultSetting
// stops after removing the file, so a class that users can add must override it.
std::shared_ptr<EffectBase> EffectBase::createInstance() { return {}; }

void EffectBase::createCommonResource() {}

void EffectBase::shareResource(EffectBase&) {}

// The caller passes self because the class cannot make a shared pointer to itself; the event needs
// one for its effect member.
void EffectBase::notifyItemChanged(Edit::UpdateSection* section, Edit::Object* object,
                                   const std::shared_ptr<EffectBase>& self, EffectItem& item,
                                   const EffectFacts& facts) {
    if (!item.notifyChange) return;
    EditEvent event;
    event.facts = facts;
    event.kind = EditEventKind::ItemChanged;
    event.section = section;
    event.object = object;
    event.effect = self;
    // The event holds the address of the caller's item, not a copy, so the item must outlive the
    // handling of the event.
    event.detail = &item;
    editEvent(event);
}

} // namespace Effect
