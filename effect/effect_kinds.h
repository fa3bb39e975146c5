#pragma once
// The role and media bytes of an effect's header, as effects, scripts and the menus use them. The
// numbers are part of the stored data and stay as they are.
#include <cstdint>

namespace Effect {

enum class EffectRole : std::uint8_t {
    Any = 0, // not written yet; as a list filter, every role
    Input = 1,
    Output = 2,
    Filter = 3,
    Control = 4,
    // The role an alias definition answers.
    ObjectAlias = 100,
    EffectAlias = 101,
    // List filters only (EffectService::getEffectList): the object menu and the filter menu.
    ObjectMenu = 200,
    FilterMenu = 201,
};

// The media kind of an effect; the menu kind is one of these too.
enum class EffectMedia : std::uint8_t {
    Any = 0, // goes with every kind in lists and chains; an alias whose file has not been read
    Video = 1,
    Audio = 2,
    VideoAudio = 3,
    Camera = 4,
    // Menu kind only: the scene changes and the object time control, which a control may replace.
    ReplaceableControl = 5,
};

// What the render engine and the model treat specially about an effect. Each effect sets its own,
// so a renamed or translated effect renders and edits as before; names are for files and menus.
enum class EffectKind : std::uint8_t {
    Ordinary = 0,
    GroupControl, // places the objects of the layers it governs
    CameraControl, // views the objects of the layers it governs in 3-D
    TimeControl, // moves the time of the layers it governs
    GroupAudioControl, // sets the volume and pan of the layers it governs
    BasicOutput, // the output of frame-buffer objects; keeps out of the camera's depth order
    StandardDrawing, // the picture output a video source gets by default
    FrameBuffer, // the frame drawn so far, as a source
    MovieSource, // the pictures and sound of a movie file
    SceneSource, // the pictures and sound of another scene
    TextSource, // a text drawn with its own tags; the text window edits it
};

// Whether an effect of this media kind works on pictures, or on sound.
constexpr bool carriesVideo(EffectMedia media) {
    return media == EffectMedia::Video || media == EffectMedia::VideoAudio;
}
constexpr bool carriesAudio(EffectMedia media) {
    return media == EffectMedia::Audio || media == EffectMedia::VideoAudio;
}

// Whether a control of this kind acts on the following layers, over its layer range.
constexpr bool governsFollowingLayers(EffectKind kind) {
    return kind == EffectKind::GroupControl || kind == EffectKind::CameraControl || kind == EffectKind::TimeControl ||
           kind == EffectKind::GroupAudioControl;
}

// Whether an effect of kind `media` goes with the reference kind: equal kinds, video or audio with
// video-and-audio, and video-and-audio with everything but camera.
constexpr bool isMediaKindCompatible(EffectMedia reference, EffectMedia media) {
    if (media == reference) return true;
    if ((reference == EffectMedia::Video || reference == EffectMedia::Audio) && media == EffectMedia::VideoAudio)
        return true;
    return reference == EffectMedia::VideoAudio && media != EffectMedia::Camera;
}

// Whether a list or look-up asking for `filter` takes a definition or object of kind `kind`: Any
// takes every kind, the others the compatible ones.
constexpr bool passesMediaFilter(EffectMedia kind, EffectMedia filter) {
    return filter == EffectMedia::Any || isMediaKindCompatible(kind, filter);
}

} // namespace Effect
