/*
 * Supplies the pictures of two input effects, one showing an image file or a numbered series of
 * them, the other drawing a figure from a list or an SVG file. For images, getImageName turns the
 * item's path and the context's time into one file name, and both inputVideo and prefetchVideo ask
 * the image cache by that name, so the prefetch prepares the picture that will be drawn. The index
 * of a series is built when first needed, kept under its own mutex and dropped by edit events. The
 * steady keys describe outside state, such as a file's stamp, and are absent where no single file
 * can vouch for the picture.
 */
#include "effects/image_sources.h"

#include "effect/effect_environment.h"
#include "effect/effect_file_services.h"
#include "effect/effect_service.h"
#include "effect/input_movie_effect.h"
#include "effect/object_frames.h"
#include "foundation/event_service.h"
#include "foundation/file.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "media/direct3d_instance.h"
#include "media/resource/figure_list.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"
#include "media/svg_document.h"
#include "media/yuv_format.h"
#include "model/edit_section.h"
#include "model/scene.h"
#include "platform/text/utf8.h"
#include "render/cache/cache_service.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <regex>

namespace Effect {
namespace {

constexpr const char* unsupportedFile = "このファイルには対応していません";

// A UTF-8 text as UTF-32 for std::wregex, with the byte offset where each character begins (and
// the text's length at the end), so that matched groups are cut from the original bytes. Each
// byte of an ill-formed sequence stands for one character.
struct WideText {
    std::wstring text;
    // Holds one entry more than `text`, so the end of a match at the last character has an offset
    // too. "é7" gives 0, 2 and 3, as the first character takes two bytes.
    std::vector<std::size_t> offsets;

    explicit WideText(std::string_view utf8) {
        for (std::size_t i = 0; i < utf8.size();) {
            char32_t c = 0;
            std::size_t length = Platform::Text::decodeUtf8(utf8, i, c);
            // Moving on by one byte keeps the loop from standing still on a bad sequence. The
            // replacement character serves only the matching; it never reaches a file name, since
            // the groups are cut from the original bytes.
            if (length == 0) {
                c = U'\uFFFD';
                length = 1;
            }
            offsets.push_back(i);
            text.push_back(static_cast<wchar_t>(c));
            i += length;
        }
        offsets.push_back(utf8.size());
    }
};

// Prefix (everything before the last run of digits in front of the extension), digits, extension.
struct NumberedName {
    std::string prefix, digits, extension;
};

std::optional<NumberedName> matchNumberedName(const std::string& path) {
    // The prefix is matched lazily, so the whole last run of digits falls to the second group:
    // "a1b022.png" splits into "a1b", "022" and ".png". The prefix needs at least one character,
    // so a bare "007.png" splits into "0", "07" and ".png".
    static const std::wregex pattern(L"^(.+?)([0-9]+)(\\.[^.]+)$", std::regex::ECMAScript);
    const WideText wide(path);
    std::wsmatch match;
    if (!std::regex_match(wide.text, match, pattern)) return std::nullopt;
    const auto group = [&](int n) {
        const std::size_t begin = wide.offsets[static_cast<std::size_t>(match.position(n))];
        const std::size_t end = wide.offsets[static_cast<std::size_t>(match.position(n) + match.length(n))];
        return path.substr(begin, end - begin);
    };
    return NumberedName{group(1), group(2), group(3)};
}

// The wildcard characters of a file name pattern, each made to match only itself.
std::string escapeWildcards(std::string_view text) {
    // A one-character bracket set matches just that character, so "a[1]*" becomes "a[[]1][*]". A
    // closing bracket outside a set is already literal and stays as it is.
    std::string escaped;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[')
            escaped += std::string("[") + c + "]";
        else
            escaped += c;
    }
    return escaped;
}

// When and how large the file was last written: a file written again makes another key. None for
// a name that is no file (a scene, a missing file).
std::optional<std::string> fileStamp(const std::string& path) {
    // The error_code overloads report failure without throwing, so a file that vanishes between
    // two of these calls gives no stamp rather than an exception.
    std::error_code error;
    const std::filesystem::path file(path);
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return path + "\n" + std::to_string(size) + "\n" + std::to_string(time.time_since_epoch().count());
}

} // namespace

// ---- numbered files

NumberedFiles NumberedFiles::find(const std::string& path) {
    // Collects the files numbered from the chosen one upwards. Choosing "img007.png" beside 005
    // and 009 gives first 7, last 9 and entries for 7 and 9. A name without a number before its
    // extension gives an empty result, which getImageName answers with the plain path.
    NumberedFiles files;
    try {
        const auto chosen = matchNumberedName(path);
        if (!chosen) return files;
        files.prefix = chosen->prefix;
        files.extension = chosen->extension;
        // A chosen number too large for int throws here, and the outer catch turns that into an
        // empty series.
        files.first = files.last = std::stoi(chosen->digits);
        const std::string prefix = System::FileName::expandPath(files.prefix);
        const std::size_t slash = prefix.rfind('/');
        // Only the part after the last slash gets its wildcards escaped; without a slash that is
        // the whole prefix.
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        const std::string pattern =
            prefix.substr(0, nameStart) + escapeWildcards(prefix.substr(nameStart)) + "*" + files.extension;
        for (const auto& entry : System::findFiles(pattern)) {
            const auto listed = matchNumberedName(entry.path);
            // The pattern also lists "img_b008.png" beside "img007.png", and "img008.PNG" for any
            // case of the extension: only names that the series' own name makes are its files.
            if (!listed || listed->prefix != prefix || listed->extension != files.extension) continue;
            int number = 0;
            try {
                number = std::stoi(listed->digits);
            } catch (const std::out_of_range&) {
                continue; // a number no frame can reach
            }
            if (number < files.first) continue;
            files.last = std::max(files.last, number);
            // The digits are kept as text because leading zeros belong to the file name. If
            // "img7.png" and "img007.png" both exist, the one listed first holds number 7.
            files.digits.try_emplace(number, listed->digits);
        }
        // From here on the prefix is the expanded one, the form the listed names were compared
        // with and fileAt builds paths from.
        files.prefix = prefix;
    } catch (const std::exception&) {
        // Discards anything gathered before the failure, so a caller gets a complete series or an
        // empty one.
        return {};
    }
    return files;
}

std::optional<std::string> NumberedFiles::fileAt(int number) const {
    if (digits.empty()) return std::nullopt;
    number = std::clamp(number, first, last);
    // The nearest number present at or below the wanted one.
    auto found = digits.upper_bound(number);
    // With files 7 and 9, wanting 8 finds 9 and steps back to 7, and wanting 12 is clamped to 9.
    // Nothing lies below when the chosen file itself is missing: first 7 with only 9 present gives
    // none for 7.
    if (found == digits.begin()) return std::nullopt;
    --found;
    return prefix + found->second + extension;
}

// ---- image file

ImageLoad::ImageLoad() {
    writeEffectHeader(*this, "画像ファイル", EffectRole::Input, EffectMedia::Video);
    fileItem.filter = mediaFileFilters().image;
    fileItem.notifyChange = true;
    // Hidden to match the cleared check below; updateItemState shows it once numbered files are
    // switched on.
    displayNumber.visible = false;
    setDefaultCheck(numberedFiles, false);
    numberedFiles.notifyChange = true;
}

std::shared_ptr<EffectBase> ImageLoad::createInstance() { return std::make_shared<ImageLoad>(); }

// The atomic pointer owns the index made by series(). It is still null if no series was ever asked
// for, and deleting null does nothing.
ImageLoad::~ImageLoad() { delete series_.load(std::memory_order_acquire); }

// Makes the index on first use without a lock, as several threads may ask at once. The acquire
// load ensures that a thread seeing the pointer also sees the finished object behind it.
ImageLoad::Series& ImageLoad::series() {
    if (Series* made = series_.load(std::memory_order_acquire)) return *made;
    auto fresh = std::make_unique<Series>();
    Series* expected = nullptr;
    // The winner gives up its unique_ptr, leaving ownership to the atomic pointer. A loser's
    // object is destroyed on return, and the failed exchange has put the winner's pointer into
    // `expected`.
    if (series_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return *fresh.release();
    return *expected; // another thread made it first
}

void ImageLoad::clearIndex() {
    Series* made = series_.load(std::memory_order_acquire);
    // Without an index there is nothing stale to drop, so none is made just to be cleared.
    if (!made) return;
    std::lock_guard lock(made->mutex);
    made->built = false;
    made->files = {};
}

std::string ImageLoad::getImageName(const EffectContext& context) {
    const std::string& path = fileItem.path;
    if (!numberedFiles.value) return path;
    Series& series = this->series();
    // Held until the method returns: `files` below refers into the series, and clearIndex or a
    // rebuild on another thread would replace it during the reading.
    std::lock_guard lock(series.mutex);
    // The file can change without an edit event (undo, scripts), so the series follows the path.
    if (!series.built || series.path != path) {
        series.files = NumberedFiles::find(path);
        series.path = path;
        series.built = true;
    }
    const NumberedFiles& files = series.files;
    if (files.digits.empty()) return path;
    long long wanted = 0;
    // Only a number that does not move and equals 0 selects playback by frame. A moving number
    // that passes through 0 takes the other branch and is clamped to the first file.
    if (displayNumber.usesNoMove() && displayNumber.getPointValue(0) == 0) {
        // One file per frame from the chosen one on.
        const int start = context.object ? context.objectFrames().start : 0;
        // With first file 7 and an object starting at frame 100, frame 103 wants 7 + 103 - 100 =
        // 10. The sum is made in 64 bits so that a large file number cannot overflow.
        wanted = static_cast<long long>(files.first) + context.frame - start;
    } else {
        wanted = roundToInt(displayNumber.getValue(context));
    }
    // Clamping precedes the cast to int. Past the end the last file stays, a gap shows the nearest
    // lower number, and the chosen path serves if there is none.
    wanted = std::clamp<long long>(wanted, files.first, files.last);
    return files.fileAt(static_cast<int>(wanted)).value_or(path);
}

// Gives no image for an empty path, a missing cache or a file the cache has no picture for.
ImageHandle ImageLoad::inputVideo(EffectContext& context) {
    if (fileItem.path.empty()) return nullptr;
    Cache::ImageCache* cache = Cache::findImageCache();
    if (!cache) return nullptr;
    const std::string name = getImageName(context);
    const auto image = Cache::getImage(*cache, name);
    if (!image) return nullptr;
    // The shared textures are asked for a copy under the name and the cached picture. Without
    // them, a new buffer is made from the cached picture on each call.
    if (stillTextures_) return stillTextures_->copyOf(name, image);
    return std::make_unique<Media::ResourceBuffer>(*image, Media::YuvColorSetting{});
}

std::optional<std::string> ImageLoad::steadyImageKey(EffectContext&) {
    // A series can show another file on each frame, so it has no steady key even while its number
    // stands still.
    if (numberedFiles.value || fileItem.path.empty()) return std::nullopt;
    return fileStamp(System::FileName::expandPath(fileItem.path));
}

void ImageLoad::createCommonResource() {
    if (Media::DrawResources::exists()) stillTextures_ = std::make_shared<StillTextures>();
}

void ImageLoad::shareResource(EffectBase& prototype) {
    // The instance takes a share of the prototype's textures, so pictures held there serve all
    // instances given the same prototype. A prototype of another class changes nothing.
    if (auto* same = dynamic_cast<ImageLoad*>(&prototype)) stillTextures_ = same->stillTextures_;
}

void ImageLoad::prefetchVideo(EffectContext& context) {
    if (fileItem.path.empty()) return;
    if (Cache::ImageCache* cache = Cache::findImageCache()) Cache::preloadImage(*cache, getImageName(context));
}

std::string ImageLoad::getDisplayName() {
    if (fileItem.path.empty()) return EffectBase::getDisplayName();
    return fileNameOf(fileItem.path);
}

bool ImageLoad::editEvent(EditEvent& event) {
    switch (event.kind) {
    case EditEventKind::ItemChanged: {
        // Dropped before looking at which item changed, so the next getImageName lists the folder
        // again and finds files added since.
        clearIndex();
        const auto* changed = std::get_if<EffectItem*>(&event.detail);
        if (changed && *changed == &numberedFiles) {
            // "表示番号" appears or disappears.
            if (event.section) Edit::setEffectChangeFlags(*event.section);
            return true;
        }
        if (opensAsMedia(fileItem.path, EffectMedia::Video)) return true;
        // The refused path is emptied, which makes inputVideo and prefetchVideo return early
        // instead of trying the file again.
        fileItem.setFilePath("");
        Event::EventService::postError(unsupportedFile);
        return false;
    }
    case EditEventKind::FileArrived: {
        clearIndex();
        if (const auto* path = std::get_if<std::string>(&event.detail)) fileItem.setFilePath(*path);
        return true;
    }
    case EditEventKind::ShowMediaInfo: {
        const auto text = buildMediaInfoText();
        if (!text) return false;
        showToolTip(*text);
        return true;
    }
    default: return false;
    }
}

std::optional<std::string> ImageLoad::buildMediaInfoText() const {
    const std::string& path = fileItem.path;
    if (path.empty()) return std::nullopt;
    EffectFileServices* services = effectFileServices();
    const auto facts = services ? services->openMediaFile(path, EffectMedia::Video) : std::nullopt;
    // Without file services, or when they give no facts for the file, the text is just the path.
    if (!facts) return path;
    return System::format("%s\nImage: %d x %d \n", path, facts->width, facts->height) + "Plugin: " + facts->readerName;
}

bool ImageLoad::canOpenFile(const EffectItem*, std::string_view path) { return opensAsMedia(path, EffectMedia::Video); }

void ImageLoad::updateItemState() { displayNumber.visible = numberedFiles.value != 0; }

void ImageLoad::customizeSetting(Component::EffectSetting& block) { pressShowsInformation(block, fileItem); }

// ---- figure

FigureLoad::FigureLoad() {
    writeEffectHeader(*this, "図形", EffectRole::Input, EffectMedia::Video);
    figure.notifyChange = true;
    setDefaultColor(color, 255, 255, 255);
    setDefaultCheck(roundCorners, false);
    // This points into the service's own list and does not own it. The methods that read the list
    // test the pointer first, as the service need not exist.
    if (Resource::ResourceService::exists()) figures = &Resource::ResourceService::get().figures;
}

std::shared_ptr<EffectBase> FigureLoad::createInstance() { return std::make_shared<FigureLoad>(); }

ImageHandle FigureLoad::inputVideo(EffectContext& context) {
    const float side = static_cast<float>(size.getValue(context));
    const float ratio = static_cast<float>(aspect.getValue(context));
    // The aspect shrinks one side and never grows the other: size 200 with aspect 25 gives 150 x
    // 200, and with -25 gives 200 x 150.
    const float width = ratio > 0 ? side * (100 - ratio) * 0.01f : side;
    const float height = ratio < 0 ? side * (ratio + 100) * 0.01f : side;
    // Tested before rounding up, since a side of 0.3 would otherwise become a whole pixel.
    if (width < 1 || height < 1) return nullptr;
    const auto pixelsWide = static_cast<std::uint32_t>(std::ceil(width));
    const auto pixelsHigh = static_cast<std::uint32_t>(std::ceil(height));
    const System::ColorRGBA colour{color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, 1.0f};
    // A negative key means that the figure comes from the SVG file in `path` and not from the
    // list. The line width and round corners are not passed on for such a file.
    if (figure.key < 0) {
        if (figure.path.empty()) return nullptr;
        return Media::SvgDocument::createImage(figure.path, pixelsWide, pixelsHigh, colour, Media::DxgiFormat::Unknown);
    }
    if (!figures) return nullptr;
    return Resource::createFigureImage(*figures, figure.key, pixelsWide, pixelsHigh, colour,
                                       static_cast<float>(lineWidth.getValue(context)), roundCorners.value != 0);
}

// Tells whether the figure is one plain colour over the whole frame, and which. `fill` is written
// only when the answer is true.
bool FigureLoad::solidFrameFill(EffectContext& context, float fill[4]) {
    // The negative test must come before the cast to an unsigned type, which would turn -1 into a
    // huge index.
    if (!figures || figure.key < 0 || static_cast<std::size_t>(figure.key) >= figures->entries.size()) return false;
    if (figures->entries[static_cast<std::size_t>(figure.key)].kind != Resource::FigureEntry::Background) return false;
    // The background fills its whole rectangle only while the line is at least half its side,
    // and takes the scene's size only while its size and aspect leave it an image at all.
    const float side = static_cast<float>(size.getValue(context));
    // The same formula as in inputVideo. The two must agree, or a size that yields no image there
    // would still fill the frame here.
    const float ratio = static_cast<float>(aspect.getValue(context));
    const float width = ratio > 0 ? side * (100 - ratio) * 0.01f : side;
    const float height = ratio < 0 ? side * (ratio + 100) * 0.01f : side;
    if (width < 1 || height < 1 || !context.scene) return false;
    const float line = static_cast<float>(lineWidth.getValue(context));
    // Reaching half of either side is enough, because lines growing inwards from two opposite
    // edges then meet. In a 1920 x 1080 scene a line of 540 fills the frame and one of 539 does
    // not.
    if (line < context.scene->width / 2.0f && line < context.scene->height / 2.0f) return false;
    fill[0] = color.red / 255.0f;
    fill[1] = color.green / 255.0f;
    fill[2] = color.blue / 255.0f;
    fill[3] = 1.0f;
    return true;
}

// The key holds the scene's size and, where a file is drawn, its stamp. Item values such as size,
// colour and the chosen entry are not part of it.
std::optional<std::string> FigureLoad::steadyImageKey(EffectContext&) {
    std::string key;
    if (const auto scene = Resource::askSceneSize())
        key = std::to_string(scene->width) + "x" + std::to_string(scene->height);
    if (figure.key < 0) {
        const auto stamp = fileStamp(figure.path);
        if (!stamp) return std::nullopt;
        return key + "\n" + *stamp;
    }
    if (!figures || static_cast<std::size_t>(figure.key) >= figures->entries.size()) return std::nullopt;
    const auto& entry = figures->entries[static_cast<std::size_t>(figure.key)];
    // An entry with `path` set adds no file stamp, so the scene's size alone is its key. The
    // others depend on their file and have no key while it cannot be read.
    if (entry.path) return key;
    const auto stamp = fileStamp(entry.file);
    if (!stamp) return std::nullopt;
    return key + "\n" + *stamp;
}

std::string FigureLoad::getDisplayName() {
    if (figure.key < 0) return fileNameOf(figure.path);
    // A key the list has no label for falls back to the effect's own name.
    if (!figure.list->labels.contains(figure.key)) return EffectBase::getDisplayName();
    return getSelectItemLabel(figure.list->labels, figure.key);
}

bool FigureLoad::editEvent(EditEvent& event) {
    if (event.kind == EditEventKind::FileArrived) {
        if (const auto* path = std::get_if<std::string>(&event.detail)) figure.setFilePath(*path);
        return true;
    }
    if (event.kind != EditEventKind::ItemChanged) return false;
    // Only a figure taken from a file can be refused; list entries pass without a test.
    if (figure.key >= 0) return true;
    if (Media::SvgDocument::canLoad(figure.path)) return true;
    // Goes back to a list entry, so the item does not keep a file that cannot be drawn.
    figure.selectEntry(1);
    Event::EventService::postError(unsupportedFile);
    return false;
}

bool FigureLoad::canOpenFile(const EffectItem*, std::string_view path) {
    // Judges by the extension alone; whether the file really loads is tested in editEvent.
    return System::FileName::getExtension(path) == "svg";
}

} // namespace Effect
