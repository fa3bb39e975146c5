#pragma once
// The base of every effect: the header every effect carries and its 28 operations in their fixed
// order. An operation a class cannot perform raises "not implement." with its qualified name.
#include "effect/effect_context.h"
#include "effect/effect_item.h"
#include "effect/effect_kinds.h"
#include "foundation/ini_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Media {
class ResourceBuffer;
class WaveformBuffer;
} // namespace Media
namespace Anchor {
class AnchorEvent;
}
namespace Component {
class EffectItemBaseControl;
class EffectSetting;
} // namespace Component
namespace Edit {
class Object;
}

namespace Effect {

class EffectDefine;
class EffectItemInteger;

// Images and audio blocks pass between the render steps with a single owner.
using ImageHandle = std::unique_ptr<Media::ResourceBuffer>;
using AudioHandle = std::unique_ptr<Media::AudioBuffer>;

class EffectBase {
public:
    virtual ~EffectBase();
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    // 1. On the object worker, on the object's source: the object's image.
    virtual ImageHandle inputVideo(EffectContext& context);
    // 1b. On the object worker, before inputVideo: true with the premultiplied colour when the
    //     image inputVideo gives is that one opaque colour over the whole frame, so that the frame
    //     can be cleared to it instead of drawn over; base: false.
    virtual bool solidFrameFill(EffectContext& context, float fill[4]);
    // 2. On the render thread before the object's work is queued; base: nothing.
    virtual void prefetchVideo(EffectContext& context);
    // 3. On the output effect: draws the image into the target.
    virtual void outputVideo(EffectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer& image);
    // 4. Only when the request has an anchor list; base: nothing.
    virtual void publishAnchors(EffectContext& context, int width, int height);
    // 5. The placement of the object.
    virtual ObjectTransformContext getOutputView(EffectContext& context);
    // 6. Takes the image and returns the image to go on with; an empty result stops the chain.
    //    The base releases the image and throws.
    virtual ImageHandle filterVideo(EffectContext& context, ImageHandle image);
    // 7. The control work of camera, group, partial-filter and scene-change controls; base: nothing.
    virtual void controlVideo(EffectContext& context);
    // 8. The object's audio block.
    virtual AudioHandle inputAudio(AudioEffectContext& context);
    // 9. On the render thread before the audio work is queued; base: nothing.
    virtual void prefetchAudio(AudioEffectContext& context);
    // 10. Mixes the object's audio into the scene's mix.
    virtual void outputAudio(AudioEffectContext& context, Media::AudioBuffer& mix, Media::AudioBuffer& audio);
    // 11. As filterVideo for audio blocks.
    virtual AudioHandle filterAudio(AudioEffectContext& context, AudioHandle audio);
    // 12. The gains of a group audio control; base: nothing.
    virtual void controlAudio(AudioEffectContext& context);
    // 13. The source definition an output can make an object with by itself; base: none.
    virtual const EffectDefine* getDefaultInputEffect();
    // 14. The name, translated while a language file is active.
    virtual std::string getDisplayName();
    // 15. Media queries of sources (0: has audio, 1: audio track count); base: 0.
    virtual int getStreamInfo(int query);
    // 16. The item holding the number of following layers governed (0 means all).
    virtual EffectItemInteger& getLayerRange();
    // 17. The waveform of an audio source; base: empty.
    virtual std::shared_ptr<Media::WaveformBuffer> getWaveform();
    // 18. The play position of the context's frame in waveform units (seconds x 128).
    virtual float getWaveformPosition(EffectContext& context);
    // 19. A drag or click on one of the effect's anchors; true when handled.
    virtual bool anchorEvent(Anchor::AnchorEvent& event);
    // 20. An edit of the object or of one of the items; true when the effect changed something.
    //     Base: false.
    virtual bool editEvent(EditEvent& event);
    // 21. Whether this source can open a dropped file; base: false.
    virtual bool canOpenFile(const EffectItem* reserved, std::string_view path);
    // 22. Defaults that constructors cannot set (movements); base: nothing.
    virtual void initDefault();
    // 23. Shows or hides items by the current values; base: nothing.
    virtual void updateItemState();
    // 24. Adds effect-specific controls to the setting block; base: nothing.
    virtual void customizeSetting(Component::EffectSetting& block);
    // 25. A new instance of the same class; base: none.
    virtual std::shared_ptr<EffectBase> createInstance();
    // 26. The class's shared GPU resources, built once on the prototype; base: nothing.
    virtual void createCommonResource();
    // 27. Takes the prototype's shared resources; base: nothing.
    virtual void shareResource(EffectBase& prototype);

    // After the setting panel wrote an item inside an edit section: tells this effect (edit event
    // kind 1) when the item asks for it; the answer is ignored. `facts` is what the panel's
    // owner holds of the model: a source fits its object's length through them.
    void notifyItemChanged(Edit::UpdateSection* section, Edit::Object* object, const std::shared_ptr<EffectBase>& self,
                           EffectItem& item, const EffectFacts& facts);

    // The effect's state as one ini section: name, switches and one line per item.
    // Reads switches and items (not "effect.name"); absent keys change nothing, unknown keys are
    // ignored, an item whose text does not convert is logged and skipped.
    static void loadIniSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section);
    // Writes the section content into the open section of the writer.
    static void saveIniSectionParameter(const EffectBase& effect, System::IniFile::Save& file);
    // Imports a section of the older exchange format ("_name", "_disable", older item names).
    static void loadPvoSectionParameter(EffectBase& effect, const System::IniFile::SectionRef& section);
    // The item an older parameter name stands for, by the "OldScript.<name>" section of effect.conf.
    static EffectItem* findOldScriptItem(const EffectBase& effect, std::string_view oldKey);
    // Copies every item value of the other effect, which must have as many items.
    void setItemData(const EffectBase& other);
    // Whether the effect is a filter of pictures, or of sound, switched on or not.
    bool isVideoFilter() const { return role == EffectRole::Filter && carriesVideo(media); }
    bool isAudioFilter() const { return role == EffectRole::Filter && carriesAudio(media); }

    // Two effects are of the same definition exactly when their name pointers are equal.
    const char* name = nullptr;
    EffectRole role = EffectRole::Any;
    EffectMedia media = EffectMedia::Any;
    EffectKind kind = EffectKind::Ordinary;
    EffectMedia menuKind = EffectMedia::Any;
    const char* label = ""; // menu folder, "" for none
    ItemList items; // the parameters in order; members of the concrete effect, not owned here
    bool disable = false;
    bool displayHide = false;
    bool displayLock = false;

protected:
    // Every concrete constructor writes the whole header.
    EffectBase() = default;
};

// The setting panel's side of customizeSetting: a press on the item's row in the block sends the
// effect edit event 100 (show the medium's information). Installed by the setting panel; empty,
// the row takes no press.
using SettingPressHandler = std::function<void(Component::EffectSetting& block, const EffectItem& item)>;
void setSettingPressHandler(SettingPressHandler handler);
void pressShowsInformation(Component::EffectSetting& block, const EffectItem& item);

// A menu that a source adds to its file row through customizeSetting: the row's icon part gets the
// caption as its tip and opens submenus of radio entries. Installed by the setting panel; empty,
// nothing is added.
struct SettingMenuEntry {
    std::string text;
    bool checked = false;
};
struct SettingSubMenu {
    std::string caption;
    bool enabled = true; // a greyed submenu holds no entries
    std::vector<SettingMenuEntry> entries;
};
struct SettingFileMenu {
    std::string caption;
    // Whether the row offers the menu while the panel shows `shown` (none: no object).
    std::function<bool(const Edit::Object* shown)> offered;
    std::function<std::vector<SettingSubMenu>()> build;
    // Entry `entry` of submenu `submenu` was chosen while the panel shows `shown`.
    std::function<void(const std::shared_ptr<Edit::Object>& shown, int submenu, int entry)> choose;
};
using SettingFileMenuHandler =
    std::function<void(Component::EffectSetting& block, const EffectItem& item, SettingFileMenu menu)>;
void setSettingFileMenuHandler(SettingFileMenuHandler handler);
void addSettingFileMenu(Component::EffectSetting& block, const EffectItem& item, SettingFileMenu menu);

// A pop-up menu of plain entries that a button row's action opens at the pointer (the waveform
// presets): choosing entry `entry` while the panel shows `shown` runs `choose`. Installed by the
// setting panel; empty, nothing opens.
struct SettingButtonMenu {
    std::vector<std::string> entries;
    std::function<void(const std::shared_ptr<Edit::Object>& shown, int entry)> choose;
};
using SettingButtonMenuHandler = std::function<void(Component::EffectItemBaseControl& row, SettingButtonMenu menu)>;
void setSettingButtonMenuHandler(SettingButtonMenuHandler handler);
void showSettingButtonMenu(Component::EffectItemBaseControl& row, SettingButtonMenu menu);

} // namespace Effect
