/*
 * Converts a source effect's play position and play speed items into a place in its medium, in
 * seconds, and keeps the object's length and the play range in step with edits. For rendering, a
 * raw position comes from elapsed time and speed or from the position item's own movement, is
 * wrapped into the play range and then limited. These calculations read the stored medium length
 * without loading it, so loadMediaInfo must have run first. The edit methods call it themselves
 * before they resize the object or rewrite the range, and the two setters of a new file clear the
 * stamp to force a fresh read.
 */
#include "effect/input_movie_effect.h"

#include "effect/effect_file_services.h"
#include "effect/effect_service.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/hook.h"
#include "foundation/string_util.h"
#include "foundation/translate_service.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace Effect {
namespace {

// Installed on the main thread by the window; read on the main thread.
System::Hook<ToolTipHandler> toolTipHandler{
    {"Effect::setToolTipHandler", "window service", "no medium information is shown"}};

// Speeds at or below this ratio are too slow to fit an object to.
constexpr double slowestFittingSpeed = 0.0999999;

// The place is the calling method's name and goes into the exception, since several methods share
// this check.
SceneFacts contextScene(const EffectContextCommon& context, const char* place) {
    if (!context.scene) throw System::buildMessageException(place, "the context has no scene.");
    return context.sceneFacts();
}

// A context without an object counts its time from frame 0.
int contextObjectStart(const EffectContextCommon& context) { return context.object ? context.objectFrames().start : 0; }

// A medium whose numbers would make its length infinite or NaN is unreadable.
bool isReadable(const MediaFileFacts& facts, EffectMedia mediaKind) {
    // The rates are divisors later, so they must be above zero. A count of zero is accepted and
    // gives a length of 0 seconds.
    if (mediaKind == EffectMedia::Audio) return facts.sampleRate > 0 && facts.sampleCount >= 0;
    return facts.rate > 0 && facts.scale > 0 && facts.frameCount >= 0;
}

std::optional<MediaFileFacts> openAnyKind(EffectFileServices& services, std::string_view path) {
    return services.openAnyMedia(path);
}

} // namespace

void setToolTipHandler(ToolTipHandler handler) { toolTipHandler.set(std::move(handler)); }

bool hasToolTipHandler() { return toolTipHandler.filled(); }

void showToolTip(const std::string& text) {
    if (const auto show = toolTipHandler.get()) show(text);
}

// An unknown format gives an empty string, not null, because the result goes straight into a "%s"
// of the information text. Codes 107 and 13 are the same ones loadMediaInfo tests for its YUY2 and
// YC48 flags.
const char* videoFormatName(int pixelFormat) {
    switch (pixelFormat) {
    case 10: return "RGBA64bit(HF64)";
    case 11: return "RGBA64bit(PA64)";
    case 13: return "YC48";
    case 87: return "RGB32bit";
    case 88: return "RGB24bit";
    case 107: return "YUY2";
    default: return "";
    }
}

const char* sampleFormatName(int sampleFormat) {
    switch (sampleFormat) {
    case 1: return "PCM";
    case 3: return "PCM(float)";
    default: return "";
    }
}

// The built-in movements must be registered before this runs, since it stores the prototype
// pointer that usesRange later compares with. The provider adds the range movement to the offered
// list only if it is not there yet, and leaves the list alone when no registry exists.
void InputMovieEffect::setupPlayPositionItem() {
    playPosition->setMovement(movieRangeMovement);
    playPosition->setMovementProvider([](std::vector<MovementDefine*>& list) {
        auto* registry = EffectService::exists() ? &EffectService::get() : nullptr;
        if (!registry) return;
        auto* range = &registry->findMovement("再生範囲");
        if (std::find(list.begin(), list.end(), range) == list.end()) list.push_back(range);
    });
}

// ---- movements and conditions

bool InputMovieEffect::usesRange() const { return playPosition->movement() == movieRangeMovement; }

// In these two modes the position item supplies only fixed points and the speed moves the
// position. With any other movement the item itself gives the position for each moment.
bool InputMovieEffect::playsBySpeed() const { return playPosition->usesNoMove() || usesRange(); }

// Only a negative speed in a speed-driven mode counts; a movement whose values fall is not
// backward here, so its position is not counted from the range's end.
bool InputMovieEffect::playsBackward(const EffectContextCommon& context) const {
    return playsBySpeed() && playSpeed->getPointValue(context.section.index) < 0;
}

// ---- render side

double InputMovieEffect::getPlaySpeed(const EffectContextCommon& context) const {
    // The speed item is in percent, so 100 becomes 1.0. When a movement drives the position, the
    // sign comes from the section's two end points: falling from 8 to 3 at speed 100 gives -1.0.
    const int index = context.section.index;
    const double speed = playSpeed->getPointValue(index) * 0.01;
    if (playsBySpeed()) return speed;
    return playPosition->getPointValue(index + 1) < playPosition->getPointValue(index) ? -speed : speed;
}

double InputMovieEffect::getSpeedPlayTime(const EffectContextCommon& context) const {
    const SceneFacts scene = contextScene(context, "Effect::InputMovieEffect::getSpeedPlayTime");
    // The absolute value makes this an amount of medium time played, not a position. It applies
    // the current section's speed to the whole time since the object's start.
    const double speed = std::abs(playSpeed->getPointValue(context.section.index) * 0.01);
    return speed * scene.secondsOf(context.time - contextObjectStart(context));
}

// Neither wraps nor clamps, so the result may lie outside the medium; the editing code relies on
// this to look past an edge. With midpoint 30, speeds 100 and 200 and 30 frames per second, offset
// 45 gives the start plus 1 second for the first section and 1 second for the half second of the
// next.
double InputMovieEffect::getSpeedPlayPosition(const SceneFacts& scene, const ObjectFrames& timing, double x) const {
    const double start = playPosition->getPointValue(0);
    if (playSpeed->usesNoMove()) return start + playSpeed->getPointValue(0) * 0.01 * scene.secondsOf(x - timing.start);
    // The section of x, then every whole section before it at its own speed.
    const double offset = x - timing.start;
    // Midpoints are offsets from the object's start in rising order. An offset exactly on a
    // midpoint belongs to the section that begins there.
    const auto found = std::upper_bound(timing.midpoints.begin(), timing.midpoints.end(), offset,
                                        [](double value, int midpoint) { return value < midpoint; });
    const int section = static_cast<int>(found - timing.midpoints.begin());
    double position = start;
    int sectionStart = 0;
    for (int i = 0; i < section; ++i) {
        const int next = timing.midpoints[static_cast<std::size_t>(i)];
        position += playSpeed->getPointValue(i) * 0.01 * scene.secondsOf(next - sectionStart);
        sectionStart = next;
    }
    return position + playSpeed->getPointValue(section) * 0.01 * scene.secondsOf(offset - sectionStart);
}

// In a medium of 10 seconds, points 4 and 0 give 4 to 10, points 4 and 12 also give 4 to 10, and
// points 4 and 3 give the empty range 4 to 4. The end never falls below the start, which the
// wrapping and clamping need.
InputMovieEffect::PlayRange InputMovieEffect::getPlayRange() const {
    // The length is shared between threads, so one read serves all the comparisons below.
    const double length = mediaLength;
    if (!usesRange()) return {0.0, length};
    PlayRange range;
    range.start = std::clamp(playPosition->getPointValue(0), 0.0, std::max(length, 0.0));
    const double end = playPosition->getPointValue(1);
    range.end = end > 0 && end <= length ? std::max(end, range.start) : length;
    return range;
}

// Looping over 2 to 10, forward position 13 becomes 5. Played backward, raw position -1 stays at
// -1 and the final shift by 8 gives 7, which is 3 seconds before the end.
double InputMovieEffect::wrapPlayPosition(const EffectContextCommon& context, double x, const PlayRange& range) const {
    const bool backward = playsBackward(context);
    if (loops()) {
        const double period = range.end - range.start;
        // An empty range has no period, and fmod by zero would give NaN.
        if (period <= 0) return range.start;
        // The remainder keeps the sign of its first argument, so each direction needs its own
        // correction to land on its own side of the range's start.
        const double a = std::fmod(x - range.start, period);
        x = range.start + a;
        if (backward && a > 0)
            x -= period;
        else if (!backward && a < 0)
            x += period;
    }
    // Backward play counts down from the end of the range.
    return backward ? x + (range.end - range.start) : x;
}

double InputMovieEffect::wrappedPosition(const EffectContextCommon& context, const PlayRange& range) const {
    double raw;
    if (playsBySpeed()) {
        const SceneFacts scene = contextScene(context, "Effect::InputMovieEffect::getPlayPosition");
        const ObjectFrames timing = context.object ? context.objectFrames() : ObjectFrames{};
        raw = getSpeedPlayPosition(scene, timing, context.frameOffset + context.time);
    } else {
        raw = playPosition->getValue(context);
    }
    return wrapPlayPosition(context, raw, range);
}

double InputMovieEffect::getPlayPosition(const EffectContextCommon& context) const {
    const PlayRange range = getPlayRange();
    const double x = wrappedPosition(context, range);
    // With a positive frame offset in a speed-driven mode the position may run past the range, up
    // to the medium's end. Otherwise it stops at the range's end.
    const double limit = context.frameOffset <= 0 || !playsBySpeed() ? range.end : mediaLength.load();
    return std::max(range.start, std::min(x, limit));
}

double InputMovieEffect::getPlayPositionInRange(const EffectContextCommon& context) const {
    const PlayRange range = getPlayRange();
    const double x = wrappedPosition(context, range);
    // Unlike getPlayPosition, this does not hold the edge: a position outside becomes one second
    // past the medium's length. The start is inside the range, the end is not.
    return x < range.start || x >= range.end ? mediaLength + 1 : x;
}

void InputMovieEffect::clearFacts(unsigned stamp) {
    mediaLength = 0.0;
    trackCount = 0;
    hasVideo = false;
    hasAudio = false;
    isYuy2 = false;
    isYc48 = false;
    infoStamp = stamp;
}

bool InputMovieEffect::loadMediaInfo(const EffectFacts& effectFacts) {
    // The video and the audio render threads ask at the same time.
    std::lock_guard lock(mediaInfoMutex_);
    // Without file services the counter is 0, so the cached facts below are never reused and a
    // file counts as unreadable.
    EffectFileServices* services = effectFileServices();
    const unsigned counter = services ? services->mediaChangeCounter() : 0;
    if (!file) {
        // Measured before it is stored: the other render thread reads the length without the lock
        // (the play position), and a cleared one on the way stopped its sound or picture for a frame.
        double length = 0.0;
        const int number = scene ? scene->value : 0;
        if (number != 0) {
            const auto chosen = effectFacts.modelFacts("Effect::InputMovieEffect::loadMediaInfo").findScene(number);
            // Frames count from 0, so a last frame of 299 means 300 frames, or 10 seconds at 30
            // frames per second.
            if (chosen) length = chosen->secondsOf(static_cast<double>(chosen->lastFrame) + 1);
        }
        trackCount = 0;
        hasVideo = true;
        hasAudio = true;
        isYuy2 = false;
        isYc48 = false;
        infoStamp = counter;
        mediaLength = length;
        return length != 0.0;
    }
    // 0 is no counter value: it forces a read.
    if (counter != 0 && infoStamp == counter && infoPath_ == file->path)
        return mediaKind == EffectMedia::Audio ? hasAudio : hasVideo;
    // Stored before the open, so that a failure is remembered for this path too. Together with the
    // stamp set by clearFacts, it keeps an unreadable file from being opened again until the
    // change counter moves.
    infoPath_ = file->path;
    std::optional<MediaFileFacts> facts;
    if (services && !file->path.empty()) facts = services->openMediaFile(file->path, mediaKind);
    if (!facts || !isReadable(*facts, mediaKind)) {
        clearFacts(counter);
        return false;
    }
    const bool audioOnly = mediaKind == EffectMedia::Audio;
    hasVideo = facts->hasVideo;
    hasAudio = facts->hasAudio;
    isYuy2 = facts->pixelFormat == 107;
    isYc48 = facts->pixelFormat == 13;
    int tracks = 0;
    // Without track counts the number stays 0.
    if (facts->hasTrackCounts)
        tracks = audioOnly ? facts->audioTrackCount : std::max(facts->videoTrackCount, facts->audioTrackCount);
    trackCount = tracks;
    // Audio is measured by samples. Video takes scale over rate as seconds per frame: 300 frames
    // at rate 30000 and scale 1001 last 10.01 seconds.
    if (audioOnly)
        mediaLength = static_cast<double>(facts->sampleCount) / facts->sampleRate;
    else
        mediaLength = static_cast<double>(facts->frameCount) * facts->scale / facts->rate;
    infoStamp = counter;
    return true;
}

// ---- edit side

bool InputMovieEffect::canFitLength(const EffectFacts& facts) {
    // The object must play the medium once at one speed, straight through.
    return playsBySpeed() && playSpeed->usesNoMove() && !loops() && loadMediaInfo(facts);
}

void InputMovieEffect::resizeTo(EditEvent& event, double frames, bool fromStart, bool record) {
    modelEdits("Effect::InputMovieEffect::resizeTo")
        .resizeObjectTo(*event.section, *event.object, event.facts.framesOf(*event.object), frames, fromStart, record);
}

// Sizes the object so that it plays from its start position to the range's end once. With reset
// the whole medium is taken first, and the object may also grow.
bool InputMovieEffect::fitObjectLength(EditEvent& event, bool reset) {
    if (!event.object || !event.section) return false;
    // Midpoints rule the fit out, as a new total length would have to be shared among several
    // sections.
    if (event.facts.framesOf(*event.object).midpointCount() != 0 || !canFitLength(event.facts)) return false;
    const PlayRange range = getPlayRange();
    double from = playPosition->usesNoMove() ? playPosition->getPointValue(0) : range.start;
    double to = range.end;
    if (reset) {
        playPosition->setPointValue(0.0, 0);
        if (usesRange()) playPosition->setPointValue(mediaLength, 1);
        from = 0.0;
        to = mediaLength;
    }
    const double speed = playSpeed->getPointValue(0) * 0.01;
    // A speed of 10 percent is 0.1, just above the limit, and still fits. This also keeps zero out
    // of the division below.
    if (std::abs(speed) <= slowestFittingSpeed) return false;
    constexpr const char* place = "Effect::InputMovieEffect::fitObjectLength";
    auto& environment = modelEdits(place);
    const SceneFacts scene = event.facts.modelFacts(place).sectionScene(*event.section);
    // Ten seconds at speed 200 take 5 seconds, so 150 frames at 30 frames per second. The lower
    // bound keeps at least one frame.
    const double frames = std::max(std::round(scene.framesOf(std::abs((to - from) / speed))), 1.0);
    const ObjectFrames timing = event.facts.framesOf(*event.object);
    // Without reset the fit only shortens: an object that plays no further than the range keeps its
    // length, one that would play past it ends where the range ends.
    if (!reset && static_cast<double>(timing.end) - timing.start + 1 <= frames) return false;
    const int kind = event.kind;
    const bool trimmed = kind == EditEventKind::StartChanged || kind == EditEventKind::EndChanged;
    if (kind != EditEventKind::FileArrived) environment.setChangeFlags(*event.section);
    // A trimmed start asks for the resize from the start side. Recording is not requested for a
    // trim, which adjustPlayPositionOnEdit has already recorded, nor for an arriving file.
    resizeTo(event, frames, kind == EditEventKind::StartChanged, kind != EditEventKind::FileArrived && !trimmed);
    // A neighbour may leave the object less room than the range needs: the range then ends where
    // the object does (backward play: starts), so that it never plays past its own end.
    const ObjectFrames fitted = event.facts.framesOf(*event.object);
    const double length = static_cast<double>(fitted.end) - fitted.start + 1;
    if (usesRange() && length < frames) {
        // If range 0 to 10 at speed 200 wants 150 frames but gets 90, 3 seconds play 6 seconds of
        // medium: the end becomes 6, or in backward play the start becomes 4.
        const double played = std::abs(speed) * scene.secondsOf(length);
        if (speed > 0)
            playPosition->setPointValue(from + played, 1);
        else
            playPosition->setPointValue(to - played, 0);
    }
    return true;
}

bool InputMovieEffect::fitObjectToMediaLength(EditEvent& event) {
    if (!event.object || !event.section) return false;
    if (event.facts.framesOf(*event.object).midpointCount() != 0 || !canFitLength(event.facts)) return false;
    const PlayRange range = getPlayRange();
    const double speed = playSpeed->getPointValue(0) * 0.01;
    // At speed 0 the medium never ends.
    if (speed == 0.0) return false;
    constexpr const char* place = "Effect::InputMovieEffect::fitObjectToMediaLength";
    const SceneFacts scene = event.facts.modelFacts(place).sectionScene(*event.section);
    const double frames = std::max(std::round(scene.framesOf(std::abs((range.end - range.start) / speed))), 1.0);
    // Only the length changes, which the resize announces. The setting panel keeps its rows: the
    // speed is typed digit by digit into one of them, each digit refitting the object.
    resizeTo(event, frames, false, true);
    return true;
}

bool InputMovieEffect::adjustPlayPositionOnEdit(EditEvent& event) {
    const int kind = event.kind;
    if (kind != EditEventKind::FramesChanged && kind != EditEventKind::StartChanged &&
        kind != EditEventKind::EndChanged)
        return false;
    if (!event.object || !event.section) return false;
    if (!playsBySpeed() || !playSpeed->usesNoMove() || loops() || !loadMediaInfo(event.facts)) return false;
    constexpr const char* place = "Effect::InputMovieEffect::adjustPlayPositionOnEdit";
    auto& environment = modelEdits(place);
    const bool trimmed = kind != EditEventKind::FramesChanged;
    if (usesRange() && trimmed && event.facts.modelFacts(place).getEditSettings().fixedMovieTimeRange) return false;

    // The object's timing before the edit.
    const ObjectFrames current = event.facts.framesOf(*event.object);
    // The event's detail holds the former object for a frame change, but only the former edge
    // frame for a trim. A trim therefore starts from the current timing and puts that one edge
    // back.
    ObjectFrames former = current;
    if (kind == EditEventKind::FramesChanged) {
        auto* before = std::get_if<const Edit::Object*>(&event.detail);
        if (!before || !*before) return false;
        former = event.facts.framesOf(**before);
    } else if (auto* frame = std::get_if<int>(&event.detail)) {
        (kind == EditEventKind::StartChanged ? former.start : former.end) = *frame;
    } else {
        return false;
    }

    const SceneFacts scene = event.facts.modelFacts(place).sectionScene(*event.section);
    const PlayRange range = getPlayRange();
    const double d = playPosition->usesNoMove() ? playPosition->getPointValue(0) : range.start;
    const double f = range.end;
    const bool startMoved = current.start != former.start;
    const bool endMoved = current.end != former.end;
    // The medium keeps its place: each new edge shows what the former timing showed there. Both
    // new values come from the values before the edit.
    double newStart = d;
    double newEnd = f;
    if (playSpeed->getPointValue(0) < 0) {
        // The range's start is where backward play stops, so a moved object end changes the start
        // and a moved object start changes the end. With range 2 to 10 at speed -100, an object
        // cut to 3 seconds gets start 2 - 3 + 10 - 2 = 7.
        if (endMoved) newStart = getSpeedPlayPosition(scene, former, current.end + 1.0) + f - d;
        if (startMoved) newEnd = getSpeedPlayPosition(scene, former, current.start) + f - d;
    } else {
        if (startMoved) newStart = getSpeedPlayPosition(scene, former, current.start);
        if (endMoved) newEnd = getSpeedPlayPosition(scene, former, current.end + 1.0);
    }

    // This must precede the setPointValue calls below, while the effect still holds its values
    // from before the edit.
    if (kind != EditEventKind::FramesChanged && event.effect)
        environment.recordEffectUpdate(*event.section, event.effect);
    environment.setChangeFlags(*event.section);
    const double length = std::max(mediaLength.load(), 0.0);
    // The start is limited first because it is the lower bound for the end; the end then cannot
    // fall before it, and both stay within the medium.
    const double h = std::clamp(newStart, 0.0, length);
    playPosition->setPointValue(h, 0);
    if (usesRange()) playPosition->setPointValue(std::clamp(newEnd, h, length), 1);
    // The new range may be shorter than the trimmed object, for example when an edge was pulled
    // past the medium's end; the fit then shortens the object.
    if (trimmed) fitObjectLength(event, false);
    return true;
}

bool InputMovieEffect::setFile(EditEvent& event, std::string_view path) {
    // Cleared before the fit, which reads the facts and would otherwise work with the old length.
    infoStamp = 0;
    if (file) file->setFilePath(path);
    fitObjectLength(event, true);
    return true;
}

bool InputMovieEffect::openFile(EditEvent& event) {
    infoStamp = 0;
    if (!file || file->path.empty()) return false;
    if (loadMediaInfo(event.facts)) {
        fitObjectLength(event, true);
        return true;
    }
    // A file that cannot be read is dropped from the item, so the effect is left without a source.
    file->setFilePath("");
    Event::EventService::postError("このファイルには対応していません");
    return false;
}

// No text means there is nothing to describe: no scene chosen or an empty path. A file that cannot
// be opened still yields its path.
std::optional<std::string> InputMovieEffect::buildMediaInfoText(const EffectFacts& effectFacts) const {
    if (!file) {
        const int number = scene ? scene->value : 0;
        if (number == 0) return std::nullopt;
        return effectFacts.modelFacts("Effect::InputMovieEffect::getMediaInfoText").sceneInfoText(number);
    }
    const std::string& path = file->path;
    if (path.empty()) return std::nullopt;
    EffectFileServices* services = effectFileServices();
    const auto facts = services ? openAnyKind(*services, path) : std::nullopt;
    // A medium without a usable rate is described by its path alone.
    if (!facts || (facts->hasVideo && !isReadable(*facts, EffectMedia::Video)) ||
        (facts->hasAudio && !isReadable(*facts, EffectMedia::Audio)))
        return path;
    // The length as loadMediaInfo measures it for this source's kind.
    const bool bySamples = facts->hasAudio && (mediaKind == EffectMedia::Audio || !facts->hasVideo);
    const double length = bySamples         ? static_cast<double>(facts->sampleCount) / facts->sampleRate
                          : facts->hasVideo ? static_cast<double>(facts->frameCount) * facts->scale / facts->rate
                                            : 0.0;
    std::string text = System::format("%s\nTotalTime: %s\n", path, System::formatTime(length));
    if (facts->hasVideo) {
        const double framesPerSecond = effectFacts.model
                                           ? effectFacts.model->getFrameRateValue(facts->rate, facts->scale)
                                           : static_cast<double>(facts->rate) / facts->scale;
        text += System::format("Video: %d x %d / %sfps / %s\n", facts->width, facts->height,
                               System::formatNumber(framesPerSecond), videoFormatName(facts->pixelFormat));
    }
    if (facts->hasAudio)
        text += System::format("Audio: %skhz / %dch / %s%dbit\n", System::formatNumber(facts->sampleRate / 1000.0),
                               facts->channels, sampleFormatName(facts->sampleFormat), facts->bitsPerSample);
    text += "Plugin: " + Translate::translate(Translate::Table::Name, facts->readerName);
    return text;
}

bool InputMovieEffect::getMediaInfoText(const EffectFacts& facts) {
    const auto text = buildMediaInfoText(facts);
    if (!text) return false;
    showToolTip(*text);
    return true;
}

} // namespace Effect
