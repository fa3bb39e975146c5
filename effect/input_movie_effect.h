#pragma once
// The shared part of the sources that play a time-based medium (movie, audio, scene, waveform
// display): which of the source's items hold the play position, speed, file, scene and loop, the
// cached facts about the medium, and the mapping from the object's timing to a position in the
// medium: which second is shown at a frame, how long the object must be to play the medium once,
// and how the position follows when the user moves or trims the object.
#include "effect/effect_context.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/effect_kinds.h"
#include "effect/model_environment.h"
#include "effect/object_frames.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Effect {

struct EditEvent;

// Shows a text in the main window's tracking tooltip below the mouse; installed by the window.
// Without it the text is not shown.
using ToolTipHandler = std::function<void(const std::string& text)>;
void setToolTipHandler(ToolTipHandler handler);
bool hasToolTipHandler();
// Shows the text through the installed handler; nothing without one.
void showToolTip(const std::string& text);

// The names the medium information shows for a reader's pixel format (a DXGI number) and sample
// format; empty for codes without a name.
const char* videoFormatName(int pixelFormat);
const char* sampleFormatName(int sampleFormat);

class InputMovieEffect {
public:
    // Where in the medium the object plays, in seconds.
    struct PlayRange {
        double start = 0.0;
        double end = 0.0;
    };

    // The cached facts. The render threads of video and audio read them at once, so each is atomic
    // and only loadMediaInfo writes them, one thread at a time.
    std::atomic<double> mediaLength{0.0}; // seconds; 0 while no reader opened the medium
    std::atomic<int> trackCount{0};
    std::atomic<unsigned> infoStamp{0}; // the input service's change counter at the last read; 0 forces a read
    std::atomic<bool> hasVideo{false};
    std::atomic<bool> hasAudio{false};
    std::atomic<bool> isYuy2{false};
    std::atomic<bool> isYc48{false};

    EffectItemNumber* playPosition = nullptr; // "再生位置", seconds
    EffectItemNumber* playSpeed = nullptr; // "再生速度", percent
    EffectItemFile* file = nullptr; // "ファイル"; none in the scene source
    EffectItemInteger* scene = nullptr; // the scene source's scene number
    EffectItemCheck* loop = nullptr; // "ループ再生", or none
    EffectMedia mediaKind = EffectMedia::Video; // what the input service is asked for: Video or Audio

    // Render threads, inside read sections.

    // The speed item's value at the context's section as a ratio; negated when the position is
    // animated by another movement and falls towards the next point.
    double getPlaySpeed(const EffectContextCommon& context) const;
    // The medium's seconds that the speed of the context's section covers from the object's start.
    double getSpeedPlayTime(const EffectContextCommon& context) const;
    // The position reached at frame x by playing from the first position value at the speed
    // item's values, section by section.
    double getSpeedPlayPosition(const SceneFacts& scene, const ObjectFrames& timing, double x) const;
    // The position at the context's frame, wrapped and limited to the play range.
    double getPlayPosition(const EffectContextCommon& context) const;
    // The same, or mediaLength + 1 when the position lies outside the play range (sound stops).
    double getPlayPositionInRange(const EffectContextCommon& context) const;
    // Wraps a position into the range when the loop is on; counts down from the range end while
    // the medium plays backwards.
    double wrapPlayPosition(const EffectContextCommon& context, double x, const PlayRange& range) const;
    PlayRange getPlayRange() const;
    // Makes the cached facts current; true when the medium is known. A source without a file asks
    // the model of `facts` for the length of its scene.
    bool loadMediaInfo(const EffectFacts& facts = {});

    // Main thread, inside the event's edit section.

    // Keeps the medium in place on the timeline when the object was moved (kind 3) or trimmed
    // (kinds 4 and 5).
    bool adjustPlayPositionOnEdit(EditEvent& event);
    // Stores the path and fits the object to the medium, starting at its beginning.
    bool setFile(EditEvent& event, std::string_view path);
    // Re-reads the file item's medium; an unreadable one empties the path and tells the user.
    bool openFile(EditEvent& event);
    // Shortens the object to play the range once (with reset: the whole medium, grown or shrunk).
    bool fitObjectLength(EditEvent& event, bool reset);
    // Resizes the object to play the range once at the current speed.
    bool fitObjectToMediaLength(EditEvent& event);
    // Shows the medium's information as a tooltip; false when there is nothing to show.
    bool getMediaInfoText(const EffectFacts& facts = {});
    // The text getMediaInfoText shows, or none.
    std::optional<std::string> buildMediaInfoText(const EffectFacts& facts = {}) const;

protected:
    InputMovieEffect() = default;
    ~InputMovieEffect() = default;
    // Gives the play position the movement "再生範囲" and offers that movement in the item's
    // movement menu, where the general list does not show it.
    void setupPlayPositionItem();

private:
    bool usesRange() const;
    // The position plays by the speed item: it uses "移動無し" or "再生範囲".
    bool playsBySpeed() const;
    bool loops() const { return loop && loop->value; }
    // The conditions under which the object's length follows the medium.
    bool canFitLength(const EffectFacts& facts);
    // The speed at the context's section is negative while the position plays by speed.
    bool playsBackward(const EffectContextCommon& context) const;
    double wrappedPosition(const EffectContextCommon& context, const PlayRange& range) const;
    void resizeTo(EditEvent& event, double frames, bool fromStart, bool record);
    void clearFacts(unsigned stamp);

    std::mutex mediaInfoMutex_; // one reader of the medium at a time
    // The path the cached facts were read from, under the mutex: an undo or a paste puts another
    // path into the file item without clearing the stamp.
    std::string infoPath_;
};

// The movie and audio file sources: a medium with a choice of track.
class InputMultiTrackMovieEffect : public InputMovieEffect {
public:
    EffectItemInteger* track = nullptr; // "トラック"

protected:
    InputMultiTrackMovieEffect() = default;
    ~InputMultiTrackMovieEffect() = default;
};

} // namespace Effect
