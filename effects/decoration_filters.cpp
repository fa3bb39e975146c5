#include "effects/decoration_filters.h"

#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"
#include "render/object_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Effect {

namespace {
constexpr const char* category = "装飾";
}

BorderFilter::BorderFilter() {
    writeEffectHeader(*this, "縁取り", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(color, 255, 255, 255);
    label = category;
}

std::shared_ptr<EffectBase> BorderFilter::createInstance() { return std::make_shared<BorderFilter>(); }

void BorderFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    resource_ = makeShaderRecord<2>({{"border.frag", {}}, {"border.frag", "#define FAR\n"}}, sizeof(Constants));
    sampleWithSlotZero(*resource_->shaders[1]);
}

void BorderFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<BorderFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle BorderFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::BorderFilter::filterVideo";
    const int s = roundToInt(size.getValue(context));
    if (s == 0) return image;
    auto& record = requireRecord(resource_, place);
    const int b = roundToInt(blur.getValue(context));
    const long long width = image->width, height = image->height;
    auto border = createWorkImage(width + 2LL * s, height + 2LL * s, place);
    Constants block{{color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, 1.0f}, {}, {}, {}, 0, 0, 0};
    const auto square = [](float x) { return x * x; };
    if (s <= nearLimit) {
        block.offset[0] = block.offset[1] = static_cast<float>(-s);
        block.range = s;
        block.inverseRange = 1.0f / static_cast<float>(s);
        block.limit = square(static_cast<float>(s * b) / 100 + 1);
        record.constants.update(&block);
        record.shaders[0]->drawSourceWithConstants(*border, *image, &record.constants, nullptr);
    } else {
        const auto [m, o] = farPlan(s);
        auto& shaders = filterDrawResources(place).shaders;
        auto columns = createWorkImage(width, (height + m - 1) / m, place);
        shaders.setConstants(Shader::ReductionConstants{m, 0});
        shaders.image(Shader::ReduceVertical).draw(*columns, *image, nullptr);
        auto reduced = createWorkImage((width + m - 1) / m, columns->height, place);
        shaders.setConstants(Shader::ReductionConstants{m, 0});
        shaders.image(Shader::ReduceHorizontal).draw(*reduced, *columns, nullptr);
        columns.reset();
        const float ratio[2] = {1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height)};
        const float reach = static_cast<float>((m - 1) * 2 + s) / static_cast<float>(o);
        block.range = o;
        block.inverseRange = 1.0f / static_cast<float>(o);
        block.limit = square(static_cast<float>(o * b) / 100 + 1);
        for (int axis = 0; axis < 2; ++axis) {
            block.ratio[axis] = ratio[axis];
            block.step[axis] = reach * ratio[axis];
            block.offset[axis] = -static_cast<float>(s) * ratio[axis] - static_cast<float>(o) * block.step[axis];
        }
        record.constants.update(&block);
        bindSampler(0);
        record.shaders[1]->drawSourceWithConstants(*border, *reduced, &record.constants, nullptr);
    }
    drawOffset(*border, *image, -s, -s, blendState(Blend::over, place), place);
    return border;
}

DropShadowFilter::DropShadowFilter() {
    writeEffectHeader(*this, "ドロップシャドウ", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(color, 0, 0, 0);
    setDefaultCheck(separate, false);
    label = category;
}

std::shared_ptr<EffectBase> DropShadowFilter::createInstance() { return std::make_shared<DropShadowFilter>(); }

ImageHandle DropShadowFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::DropShadowFilter::filterVideo";
    const auto k = static_cast<float>(density.getValue(context) * 0.01);
    const int d = roundToInt(diffusion.getValue(context));
    const int X = roundToInt(x.getValue(context)), Y = roundToInt(y.getValue(context));
    if (!separate.value)
        checkWorkImageSize(std::abs(X) + image->width + 2LL * d, std::abs(Y) + image->height + 2LL * d, place);
    auto shadow = image->clone();
    fillImage(*shadow, {color.red / 255.0f * k, color.green / 255.0f * k, color.blue / 255.0f * k, k},
              Blend::takeColour, place);
    if (d > 0) shadow = EffectService::get().getDefaultEffect<BokashiFilter>()->blur(std::move(shadow), d, 0, 0);
    auto& placement = context.transform;
    if (separate.value) {
        // The shadow goes into the frame now, under the object that its output stage draws later.
        struct Raise {
            ObjectTransformContext& placement;
            float dx, dy;
            Raise(ObjectTransformContext& p, float x, float y) : placement(p), dx(x), dy(y) {
                placement.x += dx;
                placement.y += dy;
            }
            ~Raise() {
                placement.x -= dx;
                placement.y -= dy;
            }
        } raised(placement, static_cast<float>(X), static_cast<float>(Y));
        Render::drawObjectImage(context, shadow.get());
        return image;
    }
    auto result = createWorkImage(std::abs(X) + static_cast<long long>(shadow->width),
                                  std::abs(Y) + static_cast<long long>(shadow->height), place);
    const int sx = X < 0 ? 0 : -X, sy = Y < 0 ? 0 : -Y;
    drawOffset(*result, *shadow, sx, sy, nullptr, place);
    drawOffset(*result, *image, sx + X - d, sy + Y - d, blendState(Blend::over, place), place);
    placement.centerX -= static_cast<float>(X) * 0.5f;
    placement.centerY -= static_cast<float>(Y) * 0.5f;
    return result;
}

BevelFilter::BevelFilter() {
    writeEffectHeader(*this, "凸エッジ", EffectRole::Filter, EffectMedia::Video);
    label = category;
}

std::shared_ptr<EffectBase> BevelFilter::createInstance() { return std::make_shared<BevelFilter>(); }

void BevelFilter::createCommonResource() {
    if (!Media::DrawResources::exists()) return;
    resource_ = makeShaderRecord<1>({{"bevel.frag", {}}}, sizeof(Constants));
}

void BevelFilter::shareResource(EffectBase& prototype) {
    if (auto* same = dynamic_cast<BevelFilter*>(&prototype)) resource_ = same->resource_;
}

ImageHandle BevelFilter::filterVideo(EffectContext& context, ImageHandle image) {
    constexpr const char* place = "Effect::BevelFilter::filterVideo";
    const float theta = static_cast<float>(angle.getValue(context)) * -0.017453292f;
    const int n = std::min(
        {roundToInt(width.getValue(context)), static_cast<int>(image->width / 2), static_cast<int>(image->height / 2)});
    if (n <= 0) return image;
    auto& record = requireRecord(resource_, place);
    const Constants block{
        {std::sin(theta), std::cos(theta)}, static_cast<float>(height.getValue(context) * 0.5 / n), n};
    record.constants.update(&block);
    auto result = createWorkImage(image->width, image->height, place);
    record.shaders[0]->drawSourceWithConstants(*result, *image, &record.constants, nullptr);
    return result;
}

} // namespace Effect
