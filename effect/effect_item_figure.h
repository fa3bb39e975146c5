#pragma once
// Parameters that choose a figure: a built-in figure of the shared figure list or a figure file
// (the figure source and scripts), and the mask source of the masking effects, which may also be a
// scene. Figures are chosen by their position in the figure list and stored by their name; files
// by their path.
#include "effect/effect_context.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Media {
class ResourceBuffer;
}

namespace Effect {

// The choice list of the shared figure list (positions and names), installed by the draw
// resources at start-up before any figure item is built; until then an empty list.
void setFigureChoiceList(const EffectItemSelect::SharedList* list);
const EffectItemSelect::SharedList& figureChoiceList();

// What the mask choice needs of the current project's scenes; installed by the edit service.
// Without it no scene is known.
struct MaskSceneSource {
    std::function<std::optional<int>(std::string_view name)> findSceneByName;
    std::function<bool(int number)> sceneExists;
    std::function<std::string(int number)> sceneName;
};
void setMaskSceneSource(MaskSceneSource source);
bool hasMaskSceneSource();

// The file dialog filter of every figure choice: "SvgFile (*.svg)".
const FileFilterList& figureFileFilter();

// A choice from a list or a file; the clone form of a figure choice.
class EffectItemComboFile : public EffectItem {
public:
    EffectItemComboFile(ItemList* owner, ItemType typeCode, std::string name);

    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // The path while a file is chosen, else the entry's label.
    std::string toString() const override;
    // A listed label chooses that entry; else a text with "." becomes the path; else nothing.
    void fromString(std::string_view text) override;
    // Up to two characters are an older stored entry value.
    void fromOldString(std::string_view text, std::string_view key, std::string_view effectName, bool current) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;
    std::optional<std::string> getFilePath() const override;
    // A non-empty path is chosen (leading path variable expanded); an empty one changes nothing.
    void setFilePath(std::string_view path) override;

    // Empties the path and chooses the value when listed, else the list's first value.
    void selectEntry(int value);

    const EffectItemSelect::SharedList* list = nullptr;
    const FileFilterList* filter = nullptr;
    int key = 0; // a list value, or -1 while a file is chosen
    std::string path;

protected:
    EffectItemComboFile(const EffectItemComboFile&) = default;
};

class EffectItemFigureSelect : public EffectItemComboFile {
public:
    // The named figure, or figure 1 without a name; a name not in the figure list throws
    // std::out_of_range("invalid unordered_map<K, T> key"). Type code FigureSource or FigureScript.
    EffectItemFigureSelect(ItemList* owner, std::string name, const char* figure, ItemType typeCode);
    // Cloned as its combo-file part.
    EffectItemFigureSelect(const EffectItemFigureSelect&) = delete;

    const EffectItemSelect::SharedList* figures = nullptr;
};

class EffectItemMaskSelect : public EffectItem {
public:
    // Chooses the figure with value 1 ("円" in the standard list).
    EffectItemMaskSelect(ItemList* owner, std::string name);

    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // The path, the figure's name or the scene's name, by what is chosen.
    std::string toString() const override;
    // A figure name, else a scene name, else a text with "." or a leading "*" as a path; else nothing.
    void fromString(std::string_view text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;
    std::optional<std::string> getFilePath() const override;
    void setFilePath(std::string_view path) override;

    void selectFigure(int value);
    void selectScene(int number);

    // Render threads. The chosen mask as a new work image for the caller: a file's picture (a path
    // beginning with "*" names a temporary image of the request), the figure drawn at width x
    // height, or the chosen scene's frame at the mask scene time; none when nothing usable is
    // chosen or it does not load.
    std::unique_ptr<Media::ResourceBuffer> getMaskImage(const EffectContext& context, int width, int height) const;
    // Before drawing: lets the caches start loading the file or the scene frame.
    void prepareFigure(const EffectContext& context) const;
    // Seconds into the chosen scene at the context's time: the object's own time, or, with
    // `fitScene` on, stretched so that the scene plays once over the object.
    double getMaskSceneTime(const EffectContextCommon& context) const;

    const EffectItemSelect::SharedList* figures = nullptr;
    int figure = -1;
    int scene = -1;
    std::string path;
    const EffectItemCheck* fitScene = nullptr; // "シーンの長さを合わせる" of the effect, or none

protected:
    EffectItemMaskSelect(const EffectItemMaskSelect&) = default;
};

} // namespace Effect
