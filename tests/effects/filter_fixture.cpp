/*
 * Prepares the GPU service, the shared draw resources and an effect registry for each test, and
 * computes on the CPU the pixels that filter output can be compared with. What the registry's
 * prototypes need is made before the registry and released after it. The reference functions build
 * on one another, footprint averaging samples that bilinear takes. The ownership checks compare
 * the count of live images before and after a filter call, so an unrelated image made or freed in
 * between would upset their verdict.
 */
#include "tests/effects/filter_fixture.h"

#include "effect/effect_item_select.h"
#include "foundation/exception.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"
#include "tests/effects/movement_test_support.h"

namespace FilterTest {

void GpuFilter::SetUp() {
    DrawTest::SetUp();
    // The shared resources need the style's fonts; they come first, since the prototypes load
    // their shaders when the registry is built.
    style_ = std::make_unique<MediaTest::StyleScope>("[Font]\r\nDefaultFamily=DejaVu Sans\r\n");
    Resource::ResourceService::acquire();
    BuiltinTest::installTestLists();
    // The recording box goes in before the registry is built, so that messages raised while the
    // prototypes load are kept for registrationErrors(). The box it replaces is held for TearDown
    // to put back.
    previousBox_ = System::MessageBox::install(std::make_shared<System::RecordingMessageBox>());
    Effect::EffectService::Phases phases;
    Effect::setBuiltinPhases(phases);
    registry = RegistryTest::acquireRegistry(phases);
    context.facts = MovementTest::model().facts();
}

void GpuFilter::TearDown() {
    // The registry goes while the resources its prototypes were built with still exist; the style
    // outlives the resources for the same reason.
    registry.reset();
    System::MessageBox::install(previousBox_);
    Resource::ResourceService::release();
    style_.reset();
    DrawTest::TearDown();
}

void SceneGpuFilter::SetUp() {
    GpuFilter::SetUp();
    Resource::setSceneSizeSource([] { return std::optional<Resource::SceneSize>({64, 48}); });
}

void SceneGpuFilter::TearDown() {
    // Clears whichever source is installed by now, so a test that set its own size, such as
    // 320x240, has nothing to undo.
    Resource::setSceneSizeSource({});
    GpuFilter::TearDown();
}

// Each message starts with a line break, so the text can follow the effect's name directly in
// create()'s failure message. The result is empty when nothing was recorded or when another kind
// of box is installed.
std::string GpuFilter::registrationErrors() const {
    std::string text;
    if (auto* box = dynamic_cast<System::RecordingMessageBox*>(&System::MessageBox::current()))
        for (const auto& request : box->requests) text += "\n" + request.text;
    return text;
}

// The first item with this name and a supported kind takes the value. When none is found, the test
// is marked as failed but runs on.
void GpuFilter::set(Effect::EffectBase& effect, const std::string& item, double value) {
    for (auto* candidate : effect.items) {
        if (candidate->name != item) continue;
        if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(candidate)) {
            for (int i = 0; i < static_cast<int>(number->values.size()); ++i) number->setPointValue(value, i);
            return;
        }
        if (auto* check = dynamic_cast<Effect::EffectItemCheck*>(candidate)) {
            check->value = value != 0;
            return;
        }
        if (auto* select = dynamic_cast<Effect::EffectItemSelect*>(candidate)) {
            // The fraction is dropped, 2.9 giving 2, and the number is not checked against the
            // list's entries.
            select->value = static_cast<int>(value);
            return;
        }
    }
    ADD_FAILURE() << "no number, check or select item " << item << " in " << effect.name;
}

// Each pair of offsets adds an equal weight at a + b, so the weights pile up towards the middle
// and sum to 1. Radii 1 and 1 give 1/9, 2/9, 3/9, 2/9, 1/9; radii 1 and 0 give three entries of
// 1/3. Neither radius may be negative.
std::vector<double> tentKernel(int r1, int r2) {
    std::vector<double> kernel(static_cast<std::size_t>(2 * (r1 + r2) + 1), 0.0);
    const double weight = 1.0 / ((2 * r1 + 1) * (2 * r2 + 1));
    for (int a = -r1; a <= r1; ++a)
        for (int b = -r2; b <= r2; ++b) kernel[static_cast<std::size_t>(a + b + r1 + r2)] += weight;
    return kernel;
}

// Both kernels need an odd length: with 4 entries hx would be 2 and the last index 4, past the
// end.
std::function<Rgba(int, int)> convolve(const Reader& at, const std::vector<double>& horizontal,
                                       const std::vector<double>& vertical, int shiftX, int shiftY) {
    // Captures copies, so the returned function can outlive the arguments; whatever `at` itself
    // refers to must still exist when it is called.
    return [=](int x, int y) {
        const int hx = static_cast<int>(horizontal.size() / 2), hy = static_cast<int>(vertical.size() / 2);
        std::array<double, 4> sum{};
        for (int j = -hy; j <= hy; ++j) {
            for (int i = -hx; i <= hx; ++i) {
                const double w =
                    horizontal[static_cast<std::size_t>(i + hx)] * vertical[static_cast<std::size_t>(j + hy)];
                // Subtracting the shift moves the picture right and down for positive values: with
                // shiftX 2, output column 5 is centred on source column 3.
                const Rgba texel = at(x + i - shiftX, y + j - shiftY);
                for (int c = 0; c < 4; ++c) sum[static_cast<std::size_t>(c)] += w * texel[static_cast<std::size_t>(c)];
            }
        }
        return Rgba{static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2]),
                    static_cast<float>(sum[3])};
    };
}

Rgba bilinear(const FloatImage& image, double x, double y, Address address) {
    const auto texel = [&](int i, int j) {
        switch (address) {
        case Address::Clamp: return image.clamped(i, j);
        case Address::Wrap:
            // The second remainder is needed because % keeps the sign in C++: for width 4, column
            // -1 gives -1, then 3.
            return image.at(((i % image.width) + image.width) % image.width,
                            ((j % image.height) + image.height) % image.height);
        case Address::MirrorAcross: {
            // The columns repeat every two widths, the second half reversed, with the edge texel
            // doubled. For width 4, column -1 gives m = 7 and reads column 0, and column 4 reads
            // column 3.
            const int period = 2 * image.width, m = ((i % period) + period) % period;
            return image.at(m < image.width ? m : period - 1 - m, j);
        }
        case Address::Border: break;
        }
        return image.at(i, j);
    };
    const double fx = x - 0.5, fy = y - 0.5;
    // Rounds down rather than towards zero, so the weights stay in 0 to 1 left of the first
    // centre: x = 0.25 gives x0 = -1 and ax = 0.75. At x = 2.5 the sample is exactly texel 2.
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    Rgba result{};
    for (int c = 0; c < 4; ++c) {
        const auto k = static_cast<std::size_t>(c);
        result[k] = static_cast<float>((1 - ax) * (1 - ay) * texel(x0, y0)[k] + ax * (1 - ay) * texel(x0 + 1, y0)[k] +
                                       (1 - ax) * ay * texel(x0, y0 + 1)[k] + ax * ay * texel(x0 + 1, y0 + 1)[k]);
    }
    return result;
}

::testing::AssertionResult keepsOnlyItsResult(Effect::EffectBase& filter, Effect::EffectContext& context,
                                              const FloatImage& source) {
    filter.filterVideo(context, source.upload());
    const std::size_t before = Media::ResourceBuffer::liveCount();
    std::size_t during = 0;
    bool returned = false;
    {
        // The result lives until the end of this block, so `during` counts it and `after` does
        // not.
        auto result = filter.filterVideo(context, source.upload());
        returned = static_cast<bool>(result);
        during = Media::ResourceBuffer::liveCount();
    }
    const std::size_t after = Media::ResourceBuffer::liveCount();
    if (during != before + (returned ? 1 : 0) || after != before)
        return ::testing::AssertionFailure()
               << filter.name << ": " << before << " images alive before, " << during << " with its "
               << (returned ? "result" : "empty result") << ", " << after << " after";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult failsAndFreesTheImage(Effect::EffectBase& filter, Effect::EffectContext& context,
                                                 const FloatImage& source, const std::string& error) {
    auto image = source.upload();
    // Counted with the uploaded image alive, so a filter that frees it must leave one fewer.
    const std::size_t before = Media::ResourceBuffer::liveCount();
    try {
        filter.filterVideo(context, std::move(image));
    } catch (const System::Exception& failure) {
        const std::string text = failure.what();
        const std::size_t after = Media::ResourceBuffer::liveCount();
        if (text.find(error) == std::string::npos)
            return ::testing::AssertionFailure() << filter.name << " failed with " << text;
        if (after + 1 != before)
            return ::testing::AssertionFailure()
                   << filter.name << ": " << before << " images alive with the given one, " << after
                   << " after the failure";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << filter.name << " did not fail";
}

Rgba footprint(const FloatImage& image, double x, double y, double w, double h, Address address) {
    if (std::abs(w) < 1.05 && std::abs(h) < 1.05) return bilinear(image, x, y, address);
    // The count is at least 1, so a zero extent divides safely. A width of 4 gives 3 samples 4/3
    // apart, at -4/3, 0 and 4/3 from x; the cap of 16 is reached at 29 texels. A negative extent
    // only reverses the sampling order.
    const int nx = std::min(static_cast<int>(std::abs(w) * 0.5 + 1.5), 16);
    const int ny = std::min(static_cast<int>(std::abs(h) * 0.5 + 1.5), 16);
    const double sx = w / nx, sy = h / ny;
    std::array<double, 4> sum{};
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const Rgba t = bilinear(image, x + sx * (i - (nx - 1) * 0.5), y + sy * (j - (ny - 1) * 0.5), address);
            for (std::size_t c = 0; c < 4; ++c) sum[c] += t[c];
        }
    }
    Rgba result{};
    for (std::size_t c = 0; c < 4; ++c) result[c] = static_cast<float>(sum[c] / (nx * ny));
    return result;
}

::testing::AssertionResult leavesNoImage(const std::function<Effect::ImageHandle()>& call) {
    // Signed, so that taking off the returned image cannot wrap below zero.
    const auto before = static_cast<long>(Media::ResourceBuffer::liveCount());
    long after = 0;
    try {
        auto result = call();
        after = static_cast<long>(Media::ResourceBuffer::liveCount()) - (result ? 1 : 0);
    } catch (const std::exception&) {
        after = static_cast<long>(Media::ResourceBuffer::liveCount());
    }
    if (after == before) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "work images before " << before << ", after " << after;
}

} // namespace FilterTest
