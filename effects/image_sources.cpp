#include "effects/image_sources.h"

namespace Effect {

ImageLoad::ImageLoad() {
    writeEffectHeader(*this, "画像ファイル", EffectRole::Input, EffectMedia::Video);
    fileItem.filter = mediaFileFilters().image;
    fileItem.notifyChange = true;
    displayNumber.visible = false;
    setDefaultCheck(numberedFiles, false);
    numberedFiles.notifyChange = true;
}

std::shared_ptr<EffectBase> ImageLoad::createInstance() { return std::make_shared<ImageLoad>(); }

FigureLoad::FigureLoad() {
    writeEffectHeader(*this, "図形", EffectRole::Input, EffectMedia::Video);
    figure.notifyChange = true;
    setDefaultColor(color, 255, 255, 255);
    setDefaultCheck(roundCorners, false);
    figures = &figureChoiceList();
}

std::shared_ptr<EffectBase> FigureLoad::createInstance() { return std::make_shared<FigureLoad>(); }

} // namespace Effect
