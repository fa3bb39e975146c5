/*
 * Plays media files as timeline sources, one class for picture with sound and one for sound alone,
 * both thin layers over the same helpers. The constructors hand the shared media part pointers to
 * the object's own items, and the helpers read path and track through them. Fetches, preloads and
 * waveforms first call loadMediaInfo and give up when it fails; playedTrack then turns the stored
 * track value into one the file has. Edits arrive as events: a common handler answers those both
 * classes treat alike, and each class sorts out changes to its own items.
 */
#include "effects/movie_sources.h"

#include "effect/effect_file_services.h"
#include "effects/media_source_calls.h"
#include "effects/yuv_setting.h"
#include "media/audio_buffer.h"
#include "media/resource_buffer.h"
#include "model/edit_section.h"
#include "render/cache/cache_service.h"

#include <algorithm>

namespace Effect {
namespace {

// The items both file sources share, wired to the media part. The track stays hidden until a
// file with several tracks is open.
template <typename Source>
void setupFileSource(Source& source, const FileFilterList* filter, EffectMedia mediaKind) {
    // These pointers lead into the same object, so an instance has to be wired by its own
    // constructor; pointers taken over from another instance would read that one's items.
    source.playPosition = &source.playPositionItem;
    source.playSpeed = &source.playSpeedItem;
    source.file = &source.fileItem;
    source.loop = &source.loopItem;
    source.track = &source.trackItem;
    source.mediaKind = mediaKind;
    // The flag is set on speed, file and track, the three items the editEvent handlers tell apart.
    source.playSpeedItem.notifyChange = true;
    source.fileItem.filter = filter;
    source.fileItem.notifyChange = true;
    // With 0 as its whole range the track cannot be moved until showTrackItem raises the maximum.
    setIntegerRange(source.trackItem, 0, 0, 0);
    source.trackItem.visible = false;
    source.trackItem.notifyChange = true;
    setDefaultCheck(source.loopItem, false);
}

unsigned trackOf(const InputMultiTrackMovieEffect& source) {
    // The stored value can exceed the tracks of the present file, so it is limited at each use and
    // the item itself stays unchanged.
    return playedTrack(source.track->value, source.trackCount);
}

AudioHandle fetchFileAudio(InputMultiTrackMovieEffect& source, const AudioEffectContext& context) {
    if (!source.loadMediaInfo()) return nullptr;
    return fetchMediaAudio(source, source.file->path, trackOf(source), context);
}

void preloadFileAudio(InputMultiTrackMovieEffect& source, const AudioEffectContext& context) {
    if (source.loadMediaInfo()) preloadMediaAudio(source, source.file->path, trackOf(source), context);
}

std::string fileDisplayName(EffectBase& effect, const EffectItemFile& file) {
    // The qualified call picks the base version. A plain virtual call would come back to the
    // override that called this helper and never end.
    if (file.path.empty()) return effect.EffectBase::getDisplayName();
    return fileNameOf(file.path);
}

// The timeline's waveform: never waits, empty while it is computed or when there is no sound.
std::shared_ptr<Media::WaveformBuffer> fileWaveform(InputMultiTrackMovieEffect& source) {
    Cache::WaveformCache* cache = Cache::findWaveformCache();
    // The order matters: hasAudio is read after the information has loaded.
    if (!cache || !source.loadMediaInfo() || !source.hasAudio) return {};
    return Cache::getWaveform(*cache, source.file->path, trackOf(source));
}

// The waveform holds 128 points per second of the medium.
float waveformPoint(const InputMultiTrackMovieEffect& source, const EffectContext& context) {
    // A position of 2.5 seconds gives 320. The fraction is kept, so the result may lie between two
    // points.
    return static_cast<float>(source.getPlayPositionInRange(context) * 128.0);
}

void showTrackItem(InputMultiTrackMovieEffect& source) {
    const bool several = source.loadMediaInfo() && source.trackCount > 1;
    // Tracks count from 0, so a file of three gets the maximum 2. With one track, or when the file
    // fails to load, the maximum drops to 0 and the row hides.
    source.track->maxValue = several ? source.trackCount - 1 : 0;
    source.track->visible = several;
}

EffectItem* changedItem(const EditEvent& event) {
    // Null when the event carries something else; a caller's comparisons with its own items then
    // fail.
    const auto* item = std::get_if<EffectItem*>(&event.detail);
    return item ? *item : nullptr;
}

// The events both sources answer alike; none for the others.
std::optional<bool> commonEditEvent(InputMultiTrackMovieEffect& source, EditEvent& event) {
    // A filled result means the event was dealt with, even when it holds false. Callers must test
    // the optional itself before reading the answer.
    switch (event.kind) {
    case EditEventKind::FileArrived:
        if (const auto* path = std::get_if<std::string>(&event.detail)) return source.setFile(event, *path);
        return false;
    case EditEventKind::FramesChanged:
    case EditEventKind::StartChanged:
    case EditEventKind::EndChanged: return source.adjustPlayPositionOnEdit(event);
    case EditEventKind::ShowMediaInfo: return source.getMediaInfoText(event.facts);
    default: return std::nullopt;
    }
}

} // namespace

unsigned playedTrack(int value, int trackCount) {
    // Covers a count of 0 as well, where std::clamp would get an upper bound below its lower one.
    // With three tracks, 5 becomes 2 and -1 becomes 0.
    if (trackCount <= 1) return 0;
    return static_cast<unsigned>(std::clamp(value, 0, trackCount - 1));
}

// ---- movie file

MovieLoad::MovieLoad() {
    writeEffectHeader(*this, "動画ファイル", EffectRole::Input, EffectMedia::VideoAudio);
    kind = EffectKind::MovieSource;
    setupFileSource(*this, mediaFileFilters().video, EffectMedia::Video);
    setupPlayPositionItem();
    setIntegerRange(withAudio, 0, 0, 1);
}

std::shared_ptr<EffectBase> MovieLoad::createInstance() { return std::make_shared<MovieLoad>(); }

ImageHandle MovieLoad::inputVideo(EffectContext& context) {
    if (!loadMediaInfo()) return nullptr;
    // The YUV choice goes with the fetch; the preloads below ask by path and track alone.
    return fetchMediaFrame(*this, fileItem.path, trackOf(*this), context, {yuv.colorSpace, yuv.range});
}

void MovieLoad::prefetchVideo(EffectContext& context) {
    if (!loadMediaInfo()) return;
    preloadMediaFrame(*this, fileItem.path, trackOf(*this), context);
    // Frames are asked one render at a time: the next one is decoded while this one is drawn.
    preloadNextMediaFrame(*this, fileItem.path, trackOf(*this), context);
}

AudioHandle MovieLoad::inputAudio(AudioEffectContext& context) { return fetchFileAudio(*this, context); }

void MovieLoad::prefetchAudio(AudioEffectContext& context) { preloadFileAudio(*this, context); }

std::string MovieLoad::getDisplayName() { return fileDisplayName(*this, fileItem); }

int MovieLoad::getStreamInfo(int query) {
    // Answered from the stored flag without opening the file. An empty path gives 0 even if the
    // flag is still 1.
    if (query == 0) return fileItem.path.empty() ? 0 : withAudio.value;
    if (query != 1) return 0;
    EffectFileServices* services = effectFileServices();
    const auto facts = services ? services->openMediaFile(fileItem.path, EffectMedia::Video) : std::nullopt;
    if (!facts || !facts->hasAudio) return 0;
    // A reader that does not count its tracks still has the one it plays.
    return std::max(facts->audioTrackCount, 1);
}

std::shared_ptr<Media::WaveformBuffer> MovieLoad::getWaveform() { return fileWaveform(*this); }

float MovieLoad::getWaveformPosition(EffectContext& context) { return waveformPoint(*this, context); }

bool MovieLoad::editEvent(EditEvent& event) {
    if (auto answer = commonEditEvent(*this, event)) {
        // setFile has already run inside the common handler, so the flag describes whichever file
        // is set now.
        if (event.kind == EditEventKind::FileArrived) withAudio.value = loadMediaInfo() && hasAudio ? 1 : 0;
        return *answer;
    }
    if (event.kind == EditEventKind::AudioSeparated) {
        loadMediaInfo();
        // Stored as it comes; trackOf limits it when the track is used.
        if (const auto* number = std::get_if<int>(&event.detail)) trackItem.value = *number;
        return false;
    }
    if (event.kind != EditEventKind::ItemChanged) return false;
    EffectItem* item = changedItem(event);
    if (item == &playSpeedItem) return fitObjectToMediaLength(event);
    if (item == &trackItem) {
        // The stamp is reset before loadMediaInfo runs. The change counts when a file is set and
        // its information loads.
        infoStamp = 0;
        return !fileItem.path.empty() && loadMediaInfo();
    }
    // The file: the track item may appear, and the YUV button with it.
    if (event.section) Edit::setEffectChangeFlags(*event.section);
    // Runs before the flag is refreshed, because loadMediaInfo below has to see the newly chosen
    // file.
    const bool changed = openFile(event);
    withAudio.value = loadMediaInfo() && hasAudio ? 1 : 0;
    return changed;
}

bool MovieLoad::canOpenFile(const EffectItem*, std::string_view path) { return opensAsMedia(path, EffectMedia::Video); }

void MovieLoad::updateItemState() { showTrackItem(*this); }

// ---- audio file

AudioLoad::AudioLoad() {
    writeEffectHeader(*this, "音声ファイル", EffectRole::Input, EffectMedia::Audio);
    setupFileSource(*this, mediaFileFilters().audio, EffectMedia::Audio);
    setupPlayPositionItem();
}

std::shared_ptr<EffectBase> AudioLoad::createInstance() { return std::make_shared<AudioLoad>(); }

AudioHandle AudioLoad::inputAudio(AudioEffectContext& context) { return fetchFileAudio(*this, context); }

void AudioLoad::prefetchAudio(AudioEffectContext& context) { preloadFileAudio(*this, context); }

std::string AudioLoad::getDisplayName() { return fileDisplayName(*this, fileItem); }

std::shared_ptr<Media::WaveformBuffer> AudioLoad::getWaveform() { return fileWaveform(*this); }

float AudioLoad::getWaveformPosition(EffectContext& context) { return waveformPoint(*this, context); }

void MovieLoad::customizeSetting(Component::EffectSetting& block) {
    pressShowsInformation(block, fileItem);
    addSettingFileMenu(block, fileItem, yuvSettingMenu(*this));
}

bool AudioLoad::editEvent(EditEvent& event) {
    if (auto answer = commonEditEvent(*this, event)) return *answer;
    if (event.kind != EditEventKind::ItemChanged) return false;
    EffectItem* item = changedItem(event);
    if (item == &playSpeedItem) return fitObjectToMediaLength(event);
    if (item == &fileItem) return openFile(event);
    // Reached for the track item and for an event that names none of the three items; the test
    // below lets just the track item count as a change.
    infoStamp = 0;
    return item == &trackItem && !fileItem.path.empty() && loadMediaInfo();
}

bool AudioLoad::canOpenFile(const EffectItem*, std::string_view path) { return opensAsMedia(path, EffectMedia::Audio); }

void AudioLoad::updateItemState() { showTrackItem(*this); }

void AudioLoad::customizeSetting(Component::EffectSetting& block) { pressShowsInformation(block, fileItem); }

} // namespace Effect
