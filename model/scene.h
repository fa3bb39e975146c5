#pragma once
// A scene: its layers and objects, its video and audio settings and the editor state kept with it.
#include "effect/effect_kinds.h"
#include "foundation/ini_file.h"
#include "model/frame_zoom.h"
#include "model/layer_object_manager.h"
#include "model/undo_history.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Edit {

class Object;

// Media kinds asked of findLayerObject: Any takes every object; the others go together as in an
// effect chain.
bool isMediaKindRequested(Effect::EffectMedia requested, Effect::EffectMedia objectKind);

// "Root" for scene 0, otherwise "Scene" and the number; the word goes through the "Name" table.
std::string sceneDisplayName(int number);

// The settings a scene takes from a dialog, a file or an edit command; the name only where one
// is given.
struct SceneValues {
    std::optional<std::string> name;
    int width = 1920;
    int height = 1080;
    int rate = 30;
    int scale = 1;
    int audioRate = 44100;
};

// Where a checked value came from, added to the note of a refusal (a file's key); may be empty.
using DescribeKey = std::function<std::string(std::string_view key)>;

// The one check of scene settings, for every way they come in (files, dialogs, edit commands), so
// that a project that takes them can always be saved and opened again. Throws "name contains a
// line break.", "invalid video size." (each side minVideoSize .. maxVideoSize), "invalid frame
// rate." (rate and scale positive) or "invalid audio rate." (1 .. maxAudioRate).
void checkSceneValues(const SceneValues& values, const char* place, const DescribeKey& describeKey = {});

class Scene : public LayerObjectManager {
public:
    // The selected objects in the order they were selected.
    struct Selection {
        std::vector<std::shared_ptr<Object>> objects;
        Object* lastClicked = nullptr; // set when a selected object is clicked again
        bool hasLayerRange = false; // a selected object is a layer-range control
        int highestLayer = 0;
    };

    static constexpr std::array<float, 14> defaultCameraView = {0, 0, -1024, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1024};

    Scene(int number, int displayOrder);

    // Frames per second = rate / scale; both are always positive.
    int getRate() const { return rate_; }
    int getScale() const { return scale_; }
    // Throws "invalid frame rate." and changes nothing unless both are positive.
    void setFrameRate(int rate, int scale);

    // The object of the layer that covers the frame and answers the media kind, or none.
    std::shared_ptr<Object> findLayerObject(int layer, int frame, Effect::EffectMedia mediaKind) const;

    // The text of the scene's information tip: name, total time, video and audio settings.
    std::string getInfoTipText() const;

    // Sets the name; refuses line breaks.
    void setName(std::string text);

    // Video sizes a scene accepts, in pixels, and audio rates, in samples per second.
    static constexpr int minVideoSize = 32;
    static constexpr int maxVideoSize = 16384;
    static constexpr int maxAudioRate = 3072000;

    // The name and the video and audio settings.
    SceneValues getValues() const;
    // Stores the values (the name only when given) after checkSceneValues; a refused set changes
    // nothing.
    void setValues(const SceneValues& values, const char* place = "Edit::Scene::setValues",
                   const DescribeKey& describeKey = {});

    // The keys of a [scene.K] section. Values outside the accepted ranges fail with the scene
    // left as it was.
    void loadSceneSection(const System::IniFile::SectionRef& section);
    // The [pelvan] section of an older exchange file and the scene's name (empty: the display
    // name of the scene number); the same checks, the scene left as it was on a refusal.
    void loadPvoSceneSection(const System::IniFile::SectionRef& section, const std::string& sceneName);
    // The section [scene.<sectionNumber>] and its keys.
    void saveSceneSection(System::IniFile::Save& file, int sectionNumber) const;
    // The six kept values of the free camera view as stored text (empty for the default view),
    // and back; a text that is not six numbers keeps the view (or what was stored before the bad one).
    std::string getCameraText() const;
    void setCameraText(std::string_view text);

    std::string name;
    int number;
    int width = 1920;
    int height = 1080;
    int audioRate = 48000; // samples per second
    int cursorFrame = 0;
    std::atomic<bool> playing{false}; // written by the movie player
    std::atomic<int> playFrame{0}; // the frame the movie player shows
    std::shared_ptr<Object> focusObject;
    int frameRangeStart = -1; // the frame range selected on the time gauge; -1 = none
    int frameRangeEnd = -1;
    int rangeAnchor = 0; // where a shift-click range starts
    std::array<float, 14> cameraView = defaultCameraView; // the preview's free camera view
    int firstVisibleFrame = 0;
    int visibleFrameCount = 0;
    int firstVisibleLayer = 0;
    FrameZoom zoom;
    Selection selection;
    int displayOrder; // the place of the scene in scene lists
    Undo::UndoHistory undoHistory; // this scene's undo steps, newest first

private:
    int rate_ = 30;
    int scale_ = 1;
};

} // namespace Edit
