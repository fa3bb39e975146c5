#pragma once
// The sources of still pictures: "画像ファイル" (an image file, or a numbered series of them played
// as frames) and "図形" (a built-in figure or an SVG file).
#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/steady_image.h"
#include "effects/builtin_effect.h"
#include "effects/still_textures.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace Resource {
class FigureList;
}

namespace Effect {

// The files of a numbered series: the chosen file's name split into prefix, number and extension,
// and the numbers found beside it in its folder from that number on, each with its digits as they
// are written in the file name ("007" keeps its zeros).
struct NumberedFiles {
    std::string prefix;
    std::string extension; // with its dot
    int first = 0;
    int last = 0;
    std::map<int, std::string> digits;

    // Reads the folder of the path; a path without a number before its extension gives an empty
    // series.
    static NumberedFiles find(const std::string& path);
    // The file of the number, or of the nearest lower number present down to the first; none when
    // there is none (an empty series).
    std::optional<std::string> fileAt(int number) const;
};

class ImageLoad : public EffectBase, public SteadyImage {
public:
    ImageLoad();
    ~ImageLoad() override;
    std::shared_ptr<EffectBase> createInstance() override;

    ImageHandle inputVideo(EffectContext& context) override;
    void prefetchVideo(EffectContext& context) override;
    // The file's stamp; none for a numbered series, which may show another file on each frame.
    std::optional<std::string> steadyImageKey(EffectContext& context) override;
    std::string getDisplayName() override;
    bool editEvent(EditEvent& event) override;
    bool canOpenFile(const EffectItem* reserved, std::string_view path) override;
    void updateItemState() override;
    // A press on the file row shows the image's information.
    void customizeSetting(Component::EffectSetting& block) override;
    // The converted textures, shared by every instance with the prototype.
    void createCommonResource() override;
    void shareResource(EffectBase& prototype) override;

    // Render threads: the file shown at the context's frame.
    std::string getImageName(const EffectContext& context);
    // What the medium information shows of the file (its path, and its size and reader when the
    // input service opens it); none without a file.
    std::optional<std::string> buildMediaInfoText() const;

    EffectItemFile fileItem{&items, ItemType::File, "ファイル"};
    EffectItemNumber displayNumber{&items, "表示番号", 0, 0, 10000, 1}; // shown with numbered files only
    EffectItemCheck numberedFiles{&items, ItemType::Check, "連番ファイル"};

private:
    // The series is read on first use by whichever render thread comes first (the object thread's
    // input or the coordinating thread's prefetch) and dropped on the main thread by edits.
    struct Series {
        std::mutex mutex;
        bool built = false;
        std::string path; // the file the series was read for
        NumberedFiles files;
    };
    void clearIndex();
    // Made on first use and kept until the effect goes: a large project holds many pictures and
    // few numbered series.
    Series& series();

    std::atomic<Series*> series_{nullptr};
    std::shared_ptr<StillTextures> stillTextures_; // none without the GPU: each frame converts
};

class FigureLoad : public EffectBase, public SteadyImage {
public:
    FigureLoad();
    std::shared_ptr<EffectBase> createInstance() override;

    ImageHandle inputVideo(EffectContext& context) override;
    bool solidFrameFill(EffectContext& context, float fill[4]) override;
    // The SVG file's stamp, and the current scene's size that a background takes.
    std::optional<std::string> steadyImageKey(EffectContext& context) override;
    std::string getDisplayName() override;
    bool editEvent(EditEvent& event) override;
    bool canOpenFile(const EffectItem* reserved, std::string_view path) override;

    EffectItemFigureSelect figure{&items, "図形の種類", nullptr, ItemType::FigureSource};
    EffectItemNumber size{&items, "サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{&items, "縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lineWidth{&items, "ライン幅", 4000, 0, 4000, 1};
    EffectItemColor color{&items, ItemType::Color, "色"};
    EffectItemCheck roundCorners{&items, ItemType::Check, "角を丸くする"};
    // The shared draw resources' figures, or none without them (nothing is drawn).
    const Resource::FigureList* figures = nullptr;
};

} // namespace Effect
