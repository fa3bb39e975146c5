/*
 * Keeps a choice between a listed figure and a file, for masks also a scene, and converts it to
 * and from text; a mask choice also becomes a picture. One kind is chosen at a time: a negative
 * number marks a figure or scene as not chosen, and the path counts only when no number is chosen,
 * so choosing one kind resets the others. Items take the figure list once, when built, but fetch
 * the scene source at each use. For masks, prepareFigure starts the loading that getMaskImage
 * later relies on, and both take the frame time from getMaskSceneTime.
 */
#include "effect/effect_item_figure.h"

#include "effect/image_services.h"
#include "effect/model_environment.h"
#include "effect/object_frames.h"
#include "foundation/hook.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"

namespace Effect {
namespace {

// Installed on the main thread at start-up; read-only afterwards.
System::Hook<const EffectItemSelect::SharedList*> figureList{
    {"Effect::setFigureChoiceList", "shared draw resources", "nothing is written for a figure"},
    [](const EffectItemSelect::SharedList* const& list) { return list && !list->labels.empty(); }};
// The condition asks only for findSceneByName, so toString and selectScene test sceneName and
// sceneExists themselves before calling them.
System::Hook<MaskSceneSource> sceneSource{
    {"Effect::setMaskSceneSource", "object model", "no scene is known"},
    [](const MaskSceneSource& source) { return static_cast<bool>(source.findSceneByName); }};

// Static, because items store the address of the list they are given and read it throughout their
// life.
const EffectItemSelect::SharedList& emptyList() {
    static const EffectItemSelect::SharedList empty;
    return empty;
}

} // namespace

void setFigureChoiceList(const EffectItemSelect::SharedList* list) { figureList.set(list); }

// Items call this in their constructor only, so one built before the list is set keeps the empty
// list.
const EffectItemSelect::SharedList& figureChoiceList() {
    const auto* list = figureList.get();
    return list ? *list : emptyList();
}

void setMaskSceneSource(MaskSceneSource source) { sceneSource.set(std::move(source)); }

bool hasMaskSceneSource() { return sceneSource.filled(); }

const FileFilterList& figureFileFilter() {
    static const FileFilterList filter{{"SvgFile (*.svg)", "*.svg"}};
    return filter;
}

// ---- combo file

EffectItemComboFile::EffectItemComboFile(ItemList* owner, ItemType typeCode, std::string name)
    : EffectItem(owner, typeCode, std::move(name)) {}

// Only the choice is copied; list and filter are part of how this item was set up and stay as they
// are.
void EffectItemComboFile::copyValue(const EffectItem& other) {
    auto* source = dynamic_cast<const EffectItemComboFile*>(&other);
    if (!source) return;
    key = source->key;
    path = source->path;
}

bool EffectItemComboFile::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemComboFile*>(&other);
    return source && source->key == key && source->path == path;
}

std::unique_ptr<EffectItem> EffectItemComboFile::clone() const {
    // A figure choice is cloned as its combo-file part, which holds the whole choice.
    return std::unique_ptr<EffectItem>(new EffectItemComboFile(*this));
}

std::string EffectItemComboFile::toString() const {
    if (key < 0) return path;
    // An empty figure list cannot name the default figure: nothing is written, and reading
    // nothing back keeps it.
    return list->labels.empty() ? std::string() : list->labelOf(key);
}

void EffectItemComboFile::fromString(std::string_view text) {
    // Labels are tested before the dot, so a label that contains a dot still chooses its entry.
    if (list->contains(text)) {
        selectEntry(list->at(text));
    } else if (text.find('.') != std::string_view::npos) {
        // This may throw, so it runs before key changes and a refused path leaves the former
        // choice whole.
        path = expandItemFilePath(text, "Effect::EffectItemComboFile::fromString");
        key = -1;
    }
}

void EffectItemComboFile::fromOldString(std::string_view text, std::string_view, std::string_view, bool) {
    // A text accepted as an older value is not looked up as a label; if that value is not listed,
    // selectEntry falls back to the first one.
    if (auto stored = readOlderChoiceValue(text))
        selectEntry(*stored);
    else
        fromString(text);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemComboFile::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::ComboFile, place, *this);
}

// While an entry is chosen this is an empty text, not an empty optional as in the base class.
std::optional<std::string> EffectItemComboFile::getFilePath() const { return path; }

void EffectItemComboFile::setFilePath(std::string_view newPath) {
    if (newPath.empty()) return;
    path = expandItemFilePath(newPath, "Effect::EffectItemComboFile::setFilePath");
    key = -1;
}

void EffectItemComboFile::selectEntry(int value) {
    path.clear();
    key = list->labels.contains(value) ? value : list->firstValue();
}

EffectItemFigureSelect::EffectItemFigureSelect(ItemList* owner, std::string name, const char* figure, ItemType typeCode)
    : EffectItemComboFile(owner, typeCode, std::move(name)), figures(&figureChoiceList()) {
    // The base methods read list, and a clone keeps only that pointer, since it is built without
    // the figures member.
    list = figures;
    filter = &figureFileFilter();
    // The default 1 is not checked against the list, so it also stands while the list is empty.
    key = figure ? figures->at(figure) : 1;
}

// ---- mask

EffectItemMaskSelect::EffectItemMaskSelect(ItemList* owner, std::string name)
    : EffectItem(owner, ItemType::MaskSelect, std::move(name)), figures(&figureChoiceList()), figure(1) {}

// fitScene is not copied, because it points to a check item of the effect that this item belongs
// to.
void EffectItemMaskSelect::copyValue(const EffectItem& other) {
    auto* source = dynamic_cast<const EffectItemMaskSelect*>(&other);
    if (!source) return;
    figure = source->figure;
    scene = source->scene;
    path = source->path;
}

bool EffectItemMaskSelect::equals(const EffectItem& other) const {
    auto* source = dynamic_cast<const EffectItemMaskSelect*>(&other);
    return source && source->figure == figure && source->scene == scene && source->path == path;
}

std::unique_ptr<EffectItem> EffectItemMaskSelect::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemMaskSelect(*this));
}

std::string EffectItemMaskSelect::toString() const {
    // The same tests as in getMaskImage: both numbers negative means a file, a negative scene
    // alone means a figure, anything else a scene.
    if (figure < 0 && scene < 0) return path;
    if (scene < 0) return figures->labels.empty() ? std::string() : figures->labelOf(figure);
    const auto source = sceneSource.get();
    return source.sceneName ? source.sceneName(scene) : std::string();
}

void EffectItemMaskSelect::fromString(std::string_view text) {
    // The order settles equal names: a scene named like a figure reads back as the figure, and a
    // scene name with a dot wins over a path.
    if (figures->contains(text)) {
        selectFigure(figures->at(text));
        return;
    }
    if (const auto source = sceneSource.get(); source.findSceneByName) {
        if (auto number = source.findSceneByName(text)) {
            selectScene(*number);
            return;
        }
    }
    if (text.find('.') != std::string_view::npos || text.starts_with('*')) {
        path = expandItemFilePath(text, "Effect::EffectItemMaskSelect::fromString");
        figure = -1;
        scene = -1;
    }
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemMaskSelect::createControl(const ControlPlace& place) {
    return makeControl(ControlKind::MaskSelect, place, *this);
}

std::optional<std::string> EffectItemMaskSelect::getFilePath() const { return path; }

void EffectItemMaskSelect::setFilePath(std::string_view newPath) {
    if (newPath.empty()) return;
    path = expandItemFilePath(newPath, "Effect::EffectItemMaskSelect::setFilePath");
    figure = -1;
    scene = -1;
}

void EffectItemMaskSelect::selectFigure(int value) {
    path.clear();
    scene = -1;
    figure = figures->labels.contains(value) ? value : figures->firstValue();
}

void EffectItemMaskSelect::selectScene(int number) {
    path.clear();
    // An unknown number, or no way to check it, ends at the first listed figure; the former choice
    // is not kept.
    if (const auto source = sceneSource.get(); source.sceneExists && source.sceneExists(number)) {
        scene = number;
        figure = -1;
    } else {
        scene = -1;
        figure = figures->firstValue();
    }
}

// ---- mask images

double EffectItemMaskSelect::getMaskSceneTime(const EffectContextCommon& context) const {
    // Returns before the model facts are asked for, so a call without scene or object does not
    // raise here even when it carries none.
    if (!context.scene || !context.object) return 0.0;
    const auto& environment = context.facts.modelFacts("Effect::EffectItemMaskSelect::getMaskSceneTime");
    const SceneFacts rendered = context.sceneFacts();
    const ObjectFrames frames = context.objectFrames();
    // Time counts from the object's first frame, at the rate of the scene being rendered and not
    // of the chosen one.
    double t = rendered.secondsOf(context.time - frames.start);
    if (scene >= 0 && fitScene && fitScene->value) {
        if (const auto chosen = environment.findScene(scene)) {
            // Last frames are inclusive, hence the + 1 in both lengths. With both scenes at 30
            // frames per second, a chosen scene ending at frame 299 lasts 10 s and an object on
            // frames 30 to 89 lasts 2 s; at frame 45, t is 0.5 s and becomes 10 * 0.5 / 2 = 2.5 s.
            const double sceneLength = chosen->secondsOf(static_cast<double>(chosen->lastFrame) + 1);
            const double objectLength = rendered.secondsOf(static_cast<double>(frames.end) - frames.start + 1);
            t = objectLength > 0 ? sceneLength * t / objectLength : 0.0;
        }
    }
    return t;
}

std::unique_ptr<Media::ResourceBuffer> EffectItemMaskSelect::getMaskImage(const EffectContext& context, int width,
                                                                          int height) const {
    ImageCaches* caches = context.facts.images;
    if (figure < 0 && scene < 0) {
        if (path.empty()) return nullptr;
        if (path.starts_with('*')) {
            // The mark "*" is cut off before the look-up, and the clone leaves the request's own
            // image untouched by the caller.
            auto temporary = context.resourceCache ? context.resourceCache->find(path.substr(1)) : nullptr;
            return temporary ? temporary->clone() : nullptr;
        }
        auto image = caches ? caches->getImage(path) : nullptr;
        return image ? std::make_unique<Media::ResourceBuffer>(*image) : nullptr;
    }
    if (scene < 0) {
        // Covers the unchecked default figure 1 when the list does not hold it.
        if (!figures->labels.contains(figure)) return nullptr;
        return renderFigure(figure, width, height);
    }
    // Scene 0 yields no mask; prepareFigure skips it too.
    if (scene == 0) return nullptr;
    auto frame = caches ? caches->getMovieFrame(makeSceneFileName(scene), 0, getMaskSceneTime(context)) : nullptr;
    return frame ? std::make_unique<Media::ResourceBuffer>(*frame) : nullptr;
}

// Must follow the same cases as getMaskImage, with the same path, scene file name and time, or the
// caches would load something the drawing does not ask for. Listed figures and "*" images do not
// come from these caches, so nothing is started for them.
void EffectItemMaskSelect::prepareFigure(const EffectContext& context) const {
    ImageCaches* caches = context.facts.images;
    if (!caches) return;
    if (figure < 0 && scene < 0) {
        if (!path.empty() && !path.starts_with('*')) caches->preloadImage(path);
    } else if (scene > 0) {
        caches->preloadMovieFrame(makeSceneFileName(scene), 0, getMaskSceneTime(context));
    }
}

} // namespace Effect
