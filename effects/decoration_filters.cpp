#include "effects/decoration_filters.h"

#include "effect/effect_service.h"
#include "effects/blur_filters.h"
#include "effects/default_effects.h"
#include "foundation/parallel_rows.h"
#include "foundation/processor.h"
#include "media/direct3d_instance.h"
#include "media/resource_buffer.h"
#include "render/object_list.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Effect {

namespace {
constexpr const char* category = "装飾";

// ---- the border on the CPU
//
// The same sums as border.frag: for the output pixel x the window centre is q = trunc(x + 0.5 - s)
// per axis (so the first s pixels of an axis sit one further in), rows -s..s and columns -s..s-1
// weighted by the cone 1 - min(|d| / s, 1) in single precision, zero outside the source. The
// cone's column -s and its rim weigh nothing, and it is even along y, so row pairs are added
// before they are weighed.

struct BorderTap {
    int column;
    float weight;
};

// The cone's taps with weight, per row offset 0..s.
std::vector<std::vector<BorderTap>> borderConeTaps(int s) {
    std::vector<std::vector<BorderTap>> rows(static_cast<std::size_t>(s) + 1);
    const float inverse = 1.0f / static_cast<float>(s);
    for (int j = 0; j <= s; ++j)
        for (int i = -s; i < s; ++i) {
            const float w = 1.0f - std::min(std::sqrt(static_cast<float>(i * i + j * j)) * inverse, 1.0f);
            if (w > 0) rows[static_cast<std::size_t>(j)].push_back({i, w});
        }
    return rows;
}

#define LUMORA_BORDER_VECTORS __attribute__((target("avx2,fma,f16c")))

LUMORA_BORDER_VECTORS std::uint16_t half(float v) { return _cvtss_sh(v, _MM_FROUND_TO_NEAREST_INT); }

// The source pixel under output pixel (x, y) of a border of size s, or null outside the source.
const std::uint16_t* sourcePixel(const Media::ImageBuffer& source, int s, int x, int y) {
    if (y < s || y >= s + static_cast<int>(source.height) || x < s || x >= s + static_cast<int>(source.width))
        return nullptr;
    return reinterpret_cast<const std::uint16_t*>(source.row(static_cast<std::uint32_t>(y - s))) + 4 * (x - s);
}

// One output pixel from its window sum: the border's coverage in the colour, the source (if any)
// over it.
LUMORA_BORDER_VECTORS void writeBorderPixel(std::uint16_t* pixel, const std::uint16_t* drawn, float sum, float limit,
                                            const float colour[3]) {
    const float a = std::clamp(sum / limit, 0.0f, 1.0f);
    const float c = a * a * (3.0f - 2.0f * a);
    // The border is a half-float image under the source, as it is on the GPU.
    float border[4];
    for (int k = 0; k < 3; ++k) border[k] = _cvtsh_ss(half(colour[k] * c));
    border[3] = _cvtsh_ss(half(c));
    if (drawn) {
        const float keep = 1.0f - _cvtsh_ss(drawn[3]);
        for (int k = 0; k < 4; ++k) pixel[k] = half(_cvtsh_ss(drawn[k]) + border[k] * keep);
    } else {
        for (int k = 0; k < 4; ++k) pixel[k] = half(border[k]);
    }
}

// The bordered image of a half-float RGBA source: the border of size s in the colour, with the
// source over it. `limit` is the sum that gives full coverage.
class BorderOnCpu {
public:
    BorderOnCpu(const Media::ImageBuffer& source, int s, float limit, const float colour[3])
        : source_(source), s_(s), limit_(limit), colour_{colour[0], colour[1], colour[2]}, taps_(borderConeTaps(s)) {}

    std::shared_ptr<Media::ImageBuffer> run() {
        const int W = static_cast<int>(source_.width), H = static_cast<int>(source_.height);
        // The alpha with 2s zero texels on every side (and a block's overrun on the right), so
        // that every tap of every window centre lands inside.
        pad_ = 2 * s_;
        planeWidth_ = (W + 4 * s_ + 32 + 7) / 8 * 8;
        plane_.assign(static_cast<std::size_t>(planeWidth_) * (H + 4 * s_), 0.0f);
        chunks_.assign(static_cast<std::size_t>(H + 4 * s_) * static_cast<std::size_t>(chunksPerRow() + 1), 0);
        Worker::inParallelRows(H, [this](int y) {
            alphaRow(y);
            countChunks(y);
        });
        // Window centres q = -s + 1 .. W + s - 1 per axis, at index k = q + s - 1.
        blocks_ = (W + 2 * s_ - 1 + 31) / 32;
        result_ =
            Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, static_cast<std::uint32_t>(W + 2 * s_),
                                       static_cast<std::uint32_t>(H + 2 * s_));
        Worker::inParallelRows(H + 2 * s_, [this](int y) { outputRow(y); });
        return std::move(result_);
    }

private:
    float* planeRow(int q) { return plane_.data() + static_cast<std::size_t>(q + pad_) * planeWidth_; }

    // Per plane row, the count of 32-column chunks holding some alpha before each chunk.
    static constexpr int chunk = 32;
    int chunksPerRow() const { return planeWidth_ / chunk + 1; }
    std::uint16_t* chunkCounts(int q) {
        return chunks_.data() + static_cast<std::size_t>(q + pad_) * static_cast<std::size_t>(chunksPerRow() + 1);
    }
    // Whether plane row q holds alpha anywhere in the columns first..last.
    bool anyAlpha(int q, int first, int last) {
        const std::uint16_t* counts = chunkCounts(q);
        return counts[last / chunk + 1] != counts[first / chunk];
    }
    void countChunks(int q) {
        const float* row = planeRow(q);
        std::uint16_t* counts = chunkCounts(q);
        counts[0] = 0;
        for (int c = 0; c < chunksPerRow(); ++c) {
            bool some = false;
            for (int x = c * chunk; x < std::min(planeWidth_, (c + 1) * chunk); ++x) some = some || row[x] != 0;
            counts[c + 1] = static_cast<std::uint16_t>(counts[c] + (some ? 1 : 0));
        }
    }

    LUMORA_BORDER_VECTORS void alphaRow(int y) {
        const auto* in = reinterpret_cast<const std::uint16_t*>(source_.row(static_cast<std::uint32_t>(y)));
        float* out = planeRow(y) + pad_;
        for (int x = 0; x < static_cast<int>(source_.width); ++x) out[x] = _cvtsh_ss(in[4 * x + 3]);
    }

    // The window sums of the centres of row qy, into `sums`. A sum only grows (no weight or alpha
    // is negative), and any sum at or above the limit gives full coverage: a block whose 32 sums
    // all reach it stops early, its nearest rows first, as it does inside an opaque picture. Rows
    // with no alpha under a block's windows are passed over, as they are around a sparse picture.
    LUMORA_BORDER_VECTORS void sumRow(int qy, std::vector<float>& sums) {
        sums.resize(static_cast<std::size_t>(blocks_) * 32);
        const __m256 limit = _mm256_set1_ps(limit_);
        for (int b = 0; b < blocks_; ++b) {
            __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
            for (int j = 0; j <= s_; ++j) {
                const auto& row = taps_[static_cast<std::size_t>(j)];
                if (row.empty()) break;
                // The tap at column i of centre k reads plane column k - s + 1 + i + pad = k + s + 1 + i.
                const int first = 32 * b + s_ + 1 + row.front().column, last = 32 * b + s_ + 1 + row.back().column + 31;
                const bool below = anyAlpha(qy + j, first, last), above = j > 0 && anyAlpha(qy - j, first, last);
                if (!below && !above) continue;
                const float* one = planeRow(below ? qy + j : qy - j) + 32 * b + s_ + 1;
                if (below && above) {
                    const float* other = planeRow(qy - j) + 32 * b + s_ + 1;
                    for (const BorderTap& tap : row) {
                        const __m256 w = _mm256_set1_ps(tap.weight);
                        const float *at = one + tap.column, *also = other + tap.column;
                        a0 = _mm256_fmadd_ps(w, _mm256_add_ps(_mm256_loadu_ps(at), _mm256_loadu_ps(also)), a0);
                        a1 = _mm256_fmadd_ps(w, _mm256_add_ps(_mm256_loadu_ps(at + 8), _mm256_loadu_ps(also + 8)), a1);
                        a2 =
                            _mm256_fmadd_ps(w, _mm256_add_ps(_mm256_loadu_ps(at + 16), _mm256_loadu_ps(also + 16)), a2);
                        a3 =
                            _mm256_fmadd_ps(w, _mm256_add_ps(_mm256_loadu_ps(at + 24), _mm256_loadu_ps(also + 24)), a3);
                    }
                } else {
                    for (const BorderTap& tap : row) {
                        const __m256 w = _mm256_set1_ps(tap.weight);
                        const float* at = one + tap.column;
                        a0 = _mm256_fmadd_ps(w, _mm256_loadu_ps(at), a0);
                        a1 = _mm256_fmadd_ps(w, _mm256_loadu_ps(at + 8), a1);
                        a2 = _mm256_fmadd_ps(w, _mm256_loadu_ps(at + 16), a2);
                        a3 = _mm256_fmadd_ps(w, _mm256_loadu_ps(at + 24), a3);
                    }
                }
                const __m256 reached = _mm256_and_ps(
                    _mm256_and_ps(_mm256_cmp_ps(a0, limit, _CMP_GE_OQ), _mm256_cmp_ps(a1, limit, _CMP_GE_OQ)),
                    _mm256_and_ps(_mm256_cmp_ps(a2, limit, _CMP_GE_OQ), _mm256_cmp_ps(a3, limit, _CMP_GE_OQ)));
                if (_mm256_movemask_ps(reached) == 0xFF) break;
            }
            float* sum = sums.data() + 32 * b;
            _mm256_storeu_ps(sum, a0);
            _mm256_storeu_ps(sum + 8, a1);
            _mm256_storeu_ps(sum + 16, a2);
            _mm256_storeu_ps(sum + 24, a3);
        }
    }

    LUMORA_BORDER_VECTORS void outputRow(int y) {
        thread_local std::vector<float> sums;
        const int W = static_cast<int>(source_.width);
        // Output pixel x has its window centre at trunc(x + 0.5 - s): index x below s, else x - 1.
        sumRow(y < s_ ? y - s_ + 1 : y - s_, sums);
        auto* out = reinterpret_cast<std::uint16_t*>(result_->row(static_cast<std::uint32_t>(y)));
        for (int x = 0; x < W + 2 * s_; ++x)
            writeBorderPixel(out + 4 * x, sourcePixel(source_, s_, x, y),
                             sums[static_cast<std::size_t>(x < s_ ? x : x - 1)], limit_, colour_);
    }

    const Media::ImageBuffer& source_;
    const int s_;
    const float limit_;
    const float colour_[3];
    const std::vector<std::vector<BorderTap>> taps_;
    int pad_ = 0, planeWidth_ = 0, blocks_ = 0;
    std::vector<float> plane_;
    std::vector<std::uint16_t> chunks_;
    std::shared_ptr<Media::ImageBuffer> result_;
};

// The far border on the CPU: the same samples as the far shader. Each is a bilinear read of the
// source's alpha reduced by m (averages rounded to half floats, rows first, as the reduction
// passes store them) at (q + 0.5 - s + i * reach) source pixels per axis, zero outside. The reads
// are separable and the cone is not, so for eight output columns at a time every cone row is
// first folded with the columns' horizontal read weights and applied to each reduced row; an
// output pixel then adds the vertical reads of those 2o + 1 row sums. The cone is even in its
// row, so rows j and -j share their sums.
class FarBorderOnCpu {
public:
    FarBorderOnCpu(const Media::ImageBuffer& source, int s, BorderFilter::FarPlan plan, float limit,
                   const float colour[3])
        : source_(source),
          s_(s),
          m_(plan.reduction),
          o_(plan.range),
          limit_(limit),
          colour_{colour[0], colour[1], colour[2]},
          taps_(borderConeTaps(plan.range)),
          reach_(static_cast<double>((m_ - 1) * 2 + s) / o_) {}

    std::shared_ptr<Media::ImageBuffer> run() {
        const int W = static_cast<int>(source_.width), H = static_cast<int>(source_.height);
        reducedWidth_ = (W + m_ - 1) / m_;
        reducedHeight_ = (H + m_ - 1) / m_;
        reduce();
        outputWidth_ = W + 2 * s_;
        outputHeight_ = H + 2 * s_;
        planVerticalReads();
        result_ =
            Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16Float, static_cast<std::uint32_t>(outputWidth_),
                                       static_cast<std::uint32_t>(outputHeight_));
        Worker::inParallelRows((outputWidth_ + 7) / 8, [this](int group) { columnGroup(group); });
        return std::move(result_);
    }

private:
    // The texel position of tap `tap` for output index q along an axis of `size` source pixels
    // reduced to `reduced` texels (texel centres at integers).
    double texel(int q, int tap, int size, int reduced) const {
        return (q + 0.5 - s_ + tap * reach_) * reduced / size - 0.5;
    }

    void reduce() {
        reduced_.assign(static_cast<std::size_t>(reducedWidth_) * reducedHeight_, 0.0f);
        Worker::inParallelRows(reducedHeight_, [this](int y) { reducedRow(y); });
    }

    LUMORA_BORDER_VECTORS void reducedRow(int y) {
        const int W = static_cast<int>(source_.width), H = static_cast<int>(source_.height);
        const float count = static_cast<float>(m_);
        thread_local std::vector<float> columns;
        columns.assign(static_cast<std::size_t>(W), 0.0f);
        for (int k = 0; k < m_; ++k) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(
                source_.row(static_cast<std::uint32_t>(std::min(y * m_ + k, H - 1))));
            for (int x = 0; x < W; ++x) columns[static_cast<std::size_t>(x)] += _cvtsh_ss(in[4 * x + 3]);
        }
        for (float& c : columns) c = _cvtsh_ss(half(c / count));
        float* out = reduced_.data() + static_cast<std::size_t>(y) * reducedWidth_;
        for (int x = 0; x < reducedWidth_; ++x) {
            float sum = 0;
            for (int k = 0; k < m_; ++k) sum += columns[static_cast<std::size_t>(std::min(x * m_ + k, W - 1))];
            out[x] = _cvtsh_ss(half(sum / count));
        }
    }

    // Per output row, the row sums it reads (as an index into a group's sums of cone row |j| and
    // reduced row t, (|j| * reduced height + t) * 8) and their weights.
    struct VerticalRead {
        int at;
        float weight;
    };
    void planVerticalReads() {
        const int H = static_cast<int>(source_.height);
        readStarts_.assign(static_cast<std::size_t>(outputHeight_) + 1, 0);
        reads_.clear();
        for (int y = 0; y < outputHeight_; ++y) {
            for (int j = -o_; j <= o_; ++j) {
                const int row = std::abs(j);
                if (taps_[static_cast<std::size_t>(row)].empty()) continue;
                const double v = texel(y, j, H, reducedHeight_);
                const int t = static_cast<int>(std::floor(v));
                const auto f = static_cast<float>(v - t);
                const auto add = [&](int at, float weight) {
                    if (at >= 0 && at < reducedHeight_ && weight != 0)
                        reads_.push_back({(row * reducedHeight_ + at) * 8, weight});
                };
                add(t, 1.0f - f);
                add(t + 1, f);
            }
            readStarts_[static_cast<std::size_t>(y) + 1] = reads_.size();
        }
    }

    LUMORA_BORDER_VECTORS void columnGroup(int group) {
        const int W = static_cast<int>(source_.width);
        thread_local std::vector<float> weights, rowSums;
        rowSums.assign(static_cast<std::size_t>(o_ + 1) * reducedHeight_ * 8, 0.0f);
        const int x0 = group * 8;
        for (int j = 0; j <= o_; ++j) {
            const auto& taps = taps_[static_cast<std::size_t>(j)];
            if (taps.empty()) continue;
            // The horizontal read weights of cone row j for each of the eight columns, over the
            // reduced columns first..last.
            const int first =
                std::max(0, static_cast<int>(std::floor(texel(x0, taps.front().column, W, reducedWidth_))));
            const int last =
                std::min(reducedWidth_ - 1,
                         static_cast<int>(std::floor(texel(x0 + 7, taps.back().column, W, reducedWidth_))) + 1);
            if (first > last) continue;
            weights.assign(static_cast<std::size_t>(last - first + 1) * 8, 0.0f);
            for (int lane = 0; lane < 8; ++lane)
                for (const BorderTap& tap : taps) {
                    const double u = texel(x0 + lane, tap.column, W, reducedWidth_);
                    const int t = static_cast<int>(std::floor(u));
                    const auto f = static_cast<float>(u - t);
                    if (t >= first && t <= last)
                        weights[static_cast<std::size_t>(t - first) * 8 + lane] += tap.weight * (1.0f - f);
                    if (t + 1 >= first && t + 1 <= last)
                        weights[static_cast<std::size_t>(t + 1 - first) * 8 + lane] += tap.weight * f;
                }
            float* sums = rowSums.data() + static_cast<std::size_t>(j) * reducedHeight_ * 8;
            const int span = last - first + 1;
            int t = 0;
            for (; t + 4 <= reducedHeight_; t += 4) {
                const float* a = reduced_.data() + static_cast<std::size_t>(t) * reducedWidth_ + first;
                __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
                for (int k = 0; k < span; ++k) {
                    const __m256 w = _mm256_loadu_ps(weights.data() + static_cast<std::size_t>(k) * 8);
                    s0 = _mm256_fmadd_ps(w, _mm256_set1_ps(a[k]), s0);
                    s1 = _mm256_fmadd_ps(w, _mm256_set1_ps(a[k + reducedWidth_]), s1);
                    s2 = _mm256_fmadd_ps(w, _mm256_set1_ps(a[k + 2 * reducedWidth_]), s2);
                    s3 = _mm256_fmadd_ps(w, _mm256_set1_ps(a[k + 3 * reducedWidth_]), s3);
                }
                _mm256_storeu_ps(sums + static_cast<std::size_t>(t) * 8, s0);
                _mm256_storeu_ps(sums + static_cast<std::size_t>(t + 1) * 8, s1);
                _mm256_storeu_ps(sums + static_cast<std::size_t>(t + 2) * 8, s2);
                _mm256_storeu_ps(sums + static_cast<std::size_t>(t + 3) * 8, s3);
            }
            for (; t < reducedHeight_; ++t) {
                const float* a = reduced_.data() + static_cast<std::size_t>(t) * reducedWidth_ + first;
                __m256 s0 = _mm256_setzero_ps();
                for (int k = 0; k < span; ++k)
                    s0 = _mm256_fmadd_ps(_mm256_loadu_ps(weights.data() + static_cast<std::size_t>(k) * 8),
                                         _mm256_set1_ps(a[k]), s0);
                _mm256_storeu_ps(sums + static_cast<std::size_t>(t) * 8, s0);
            }
        }
        const int lanes = std::min(8, outputWidth_ - x0);
        for (int y = 0; y < outputHeight_; ++y) {
            __m256 total = _mm256_setzero_ps();
            for (std::size_t r = readStarts_[static_cast<std::size_t>(y)];
                 r < readStarts_[static_cast<std::size_t>(y) + 1]; ++r)
                total = _mm256_fmadd_ps(_mm256_set1_ps(reads_[r].weight),
                                        _mm256_loadu_ps(rowSums.data() + reads_[r].at), total);
            float sum[8];
            _mm256_storeu_ps(sum, total);
            auto* out = reinterpret_cast<std::uint16_t*>(result_->row(static_cast<std::uint32_t>(y)));
            for (int lane = 0; lane < lanes; ++lane)
                writeBorderPixel(out + 4 * (x0 + lane), sourcePixel(source_, s_, x0 + lane, y), sum[lane], limit_,
                                 colour_);
        }
    }

    const Media::ImageBuffer& source_;
    const int s_, m_, o_;
    const float limit_;
    const float colour_[3];
    const std::vector<std::vector<BorderTap>> taps_;
    const double reach_;
    int reducedWidth_ = 0, reducedHeight_ = 0, outputWidth_ = 0, outputHeight_ = 0;
    std::vector<float> reduced_;
    std::vector<std::size_t> readStarts_;
    std::vector<VerticalRead> reads_;
    std::shared_ptr<Media::ImageBuffer> result_;
};

#undef LUMORA_BORDER_VECTORS

} // namespace

BorderFilter::BorderFilter() {
    writeEffectHeader(*this, "縁取り", EffectRole::Filter, EffectMedia::Video);
    setDefaultColor(color, 255, 255, 255);
    label = category;
}

std::shared_ptr<EffectBase> BorderFilter::createInstance() { return std::make_shared<BorderFilter>(); }

bool BorderFilter::cpuSupported(Media::DxgiFormat format) {
    static const bool processor =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && System::processorHasF16c();
    return processor && format == Media::DxgiFormat::R16G16B16A16Float;
}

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
    if (onCpu && cpuSupported(image->format)) {
        checkWorkImageSize(width + 2LL * s, height + 2LL * s, place);
        const float colour[3] = {color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f};
        const auto source = image->readImageBuffer();
        std::shared_ptr<Media::ImageBuffer> pixels;
        if (s <= nearLimit) {
            const float limit = static_cast<float>(s * b) / 100 + 1;
            pixels = BorderOnCpu(*source, s, limit * limit, colour).run();
        } else {
            const FarPlan plan = farPlan(s);
            const float limit = static_cast<float>(plan.range * b) / 100 + 1;
            pixels = FarBorderOnCpu(*source, s, plan, limit * limit, colour).run();
        }
        return std::make_unique<Media::ResourceBuffer>(*pixels);
    }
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
