#include "effects/movie_sources.h"

namespace Effect {
namespace {

// The items both file sources share, wired to the media part. The track stays hidden until a
// file with several tracks is open.
template <typename Source>
void setupFileSource(Source& source, const FileFilterList* filter, EffectMedia mediaKind) {
    source.playPosition = &source.playPositionItem;
    source.playSpeed = &source.playSpeedItem;
    source.file = &source.fileItem;
    source.loop = &source.loopItem;
    source.track = &source.trackItem;
    source.mediaKind = mediaKind;
    source.playSpeedItem.notifyChange = true;
    source.fileItem.filter = filter;
    source.fileItem.notifyChange = true;
    setIntegerRange(source.trackItem, 0, 0, 0);
    source.trackItem.visible = false;
    source.trackItem.notifyChange = true;
    setDefaultCheck(source.loopItem, false);
}

} // namespace

MovieLoad::MovieLoad() {
    writeEffectHeader(*this, "動画ファイル", EffectRole::Input, EffectMedia::VideoAudio);
    setupFileSource(*this, mediaFileFilters().video, EffectMedia::Video);
    setupPlayPositionItem();
    setIntegerRange(withAudio, 0, 0, 1);
}

std::shared_ptr<EffectBase> MovieLoad::createInstance() { return std::make_shared<MovieLoad>(); }

AudioLoad::AudioLoad() {
    writeEffectHeader(*this, "音声ファイル", EffectRole::Input, EffectMedia::Audio);
    setupFileSource(*this, mediaFileFilters().audio, EffectMedia::Audio);
    setupPlayPositionItem();
}

std::shared_ptr<EffectBase> AudioLoad::createInstance() { return std::make_shared<AudioLoad>(); }

} // namespace Effect
