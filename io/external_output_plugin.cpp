/*
 * Wraps one native output library and runs it for a save job. load() checks the table and the
 * constructor takes over the result. The job then fills an OUTPUT_INFO record and makes one
 * guarded func_output call, during which the plug-in pulls frames and samples through callbacks.
 * These get no job argument, so they find it in currentJob under currentMutex; save() sets it
 * before the call and clears it afterwards. The fetch callbacks lock a staging buffer first and
 * currentMutex second, and hand out memory of that shared buffer.
 */
#include "io/external_output_plugin.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "io/input_plugin_records.h"
#include "io/output_service.h"
#include "io/shared_output_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <shared_mutex>

namespace Plugin {
namespace {

constexpr const char* constructPlace = "Plugin::ExternalOutputPlugin::ExternalOutputPlugin";
constexpr const char* initializePlace = "Plugin::ExternalOutputPlugin::initializeExternalOutputPlugin";
constexpr const char* savePlace = "Plugin::ExternalOutputFile::save";
constexpr const char* videoPlace = "Plugin::ExternalOutputFile::getVideo";
constexpr const char* audioPlace = "Plugin::ExternalOutputFile::getAudio";

// The job whose func_output runs. Callbacks hold the lock shared while they use the job; save
// takes it exclusively to clear the job, so a plug-in thread calling late never reaches a job
// that is gone.
std::shared_mutex currentMutex;
// There is one pointer for the whole process, so one job can be published at a time and saves
// through external plug-ins must not overlap.
ExternalOutputFile* currentJob = nullptr;
// The frame size the last job's record promised. A plug-in thread fetching after func_output
// returned still reads a frame of that size, so a late fetch is given one (under currentMutex).
std::int32_t promisedWidth = 0;
std::int32_t promisedHeight = 0;

// The pixel format a fetch code asks for, Unknown for a code outside the interface.
Media::DxgiFormat videoFormatOf(std::uint32_t code) {
    switch (code) {
    case OUTPUT_COMPRESSION_RGB: return Media::DxgiFormat::B8G8R8X8Unorm;
    case OUTPUT_FOURCC_YUY2: return Media::DxgiFormat::Yuy2;
    case OUTPUT_FOURCC_PA64: return Media::DxgiFormat::R16G16B16A16Unorm;
    case OUTPUT_FOURCC_HF64: return Media::DxgiFormat::R16G16B16A16Float;
    case OUTPUT_FOURCC_YC48: return Media::DxgiFormat::R16G16B16A16Snorm;
    default: return Media::DxgiFormat::Unknown;
    }
}

// Sizes the staging bitmap for `bytes` (at least one byte, so that the plug-in never gets null)
// and zeroes it.
void* zeroedBitmap(SharedOutputBitmapBuffer& staging, std::uint64_t bytes) {
    // Keeps the narrowing cast from wrapping: a size of 4294967300 is cut to 4294967231, where the
    // bare cast would give 4. A size of 0 becomes 1.
    constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max() - 64;
    staging.buffer.allocMemory(std::uint32_t(std::clamp<std::uint64_t>(bytes, 1, largest)));
    std::memset(staging.buffer.data(), 0, staging.buffer.size());
    return staging.buffer.data();
}

} // namespace

struct ExternalOutputPlugin::Loaded {
    std::string path;
    LibraryHandle library;
    OUTPUT_PLUGIN_TABLE table{};
    std::string name;
    std::string information;
    System::FileFilter filter;
    unsigned flag = 0;
};

ExternalOutputPlugin::ExternalOutputPlugin(const std::string& libraryPath) : ExternalOutputPlugin(load(libraryPath)) {}

ExternalOutputPlugin::ExternalOutputPlugin(Loaded loaded)
    : OutputPlugin(std::move(loaded.name), std::move(loaded.filter), std::move(loaded.information), loaded.flag),
      libraryPath_(std::move(loaded.path)),
      module_(loaded.library.release()),
      table_(loaded.table) {
    faults_.setDisabledText("Plugin::ExternalOutputPlugin",
                            System::format("output plugin [%s] is disabled after a fault (%s)", name, libraryPath_));
    System::Log::verbose(initializePlace, "[%s] OUTPUT_PLUGIN_TABLE.flag=%d", name, table_.flag);
}

ExternalOutputPlugin::Loaded ExternalOutputPlugin::load(const std::string& libraryPath) {
    Loaded loaded;
    loaded.path = libraryPath;
    void* proc = nullptr;
    loaded.library = loadPluginLibrary(libraryPath, "GetOutputPluginTable", constructPlace, proc);
    const auto getTable = reinterpret_cast<GetOutputPluginTableFunction>(proc);

    auto taken = takePluginTable(loaded.library, getTable, "(OUTPUT_PLUGIN_TABLE * (*)())proc", constructPlace,
                                 initializePlace, libraryPath);
    loaded.table = taken.table;
    auto texts = convertPluginTexts(taken.name, taken.filter, taken.information, initializePlace,
                                    "invalid output plugin table.");
    const OUTPUT_PLUGIN_TABLE& table = loaded.table;
    auto refuse = [](const char* what) {
        return System::buildMessageException(initializePlace, "invalid output plugin table.", what);
    };
    // The one entry point that is required; func_config and func_get_config_text are tested for
    // null where they are used.
    if (!table.func_output) throw refuse("func_output: null");

    loaded.name = std::move(texts.name);
    loaded.information = std::move(texts.information);
    loaded.filter = std::move(texts.filter);
    // The low two bits are taken over unchanged and the higher ones dropped, so a table flag of 7
    // gives 3. hasSetting is then added from the presence of func_config.
    loaded.flag = unsigned(table.flag) & 3u;
    if (table.func_config) loaded.flag |= hasSetting;
    return loaded;
}

std::shared_ptr<OutputFile> ExternalOutputPlugin::createOutputFile(OutputService& service) {
    std::string path;
    if (!showSaveDialog(service, path)) return {};
    return std::make_shared<ExternalOutputFile>(service, path, *this);
}

// Shows a fault's text in a dialog instead of passing it on, unlike the input side, where
// showSetting() lets the exception through.
void ExternalOutputPlugin::showSetting() {
    const auto config = table_.func_config;
    if (!config) return;
    void* module = module_;
    try {
        void* owner = settingOwner;
        call([config, owner, module] { config(owner, module); }, "table.func_config",
             "Plugin::ExternalOutputPlugin::showSetting");
    } catch (...) {
        System::showErrorDialog(System::exceptionText());
    }
}

// Copies the text into a local buffer inside the guarded call, as it lies in the plug-in's memory,
// and converts it afterwards. length begins at -1 and stays there after a fault or a refused call,
// so those give an empty string, just as a null text does with 0.
std::string ExternalOutputPlugin::getSettingText() {
    const auto getText = table_.func_get_config_text;
    if (!getText) return {};
    std::u16string buffer(InputPluginRecords::textLimit, u'\0');
    char16_t* out = buffer.data();
    std::int64_t length = -1;
    try {
        call(
            [getText, out, &length] {
                const char16_t* text = getText();
                length = text ? InputPluginRecords::copyUnits(text, out, false) : 0;
            },
            "table.func_get_config_text", "Plugin::ExternalOutputPlugin::getSettingText");
    } catch (...) {
        System::showErrorDialog(System::exceptionText());
    }
    if (length <= 0) return {};
    return System::wideToUtf8(std::u16string_view(out, std::size_t(length)));
}

ExternalOutputFile::ExternalOutputFile(OutputService& service, std::string path, ExternalOutputPlugin& plugin)
    : OutputFile(service, std::move(path), true), plugin_(plugin) {}

bool ExternalOutputFile::save() {
    // UTF-16 cannot carry bytes that are not UTF-8: the plug-in would write another file.
    const std::u16string wide = System::utf8ToWide(path);
    if (System::wideToUtf8(wide) != path)
        throw System::buildMessageException(savePlace, "the file name is not valid UTF-8.", path);
    // Checked here because call() on a disabled plug-in just returns false, and the job would look
    // like one the plug-in had declined.
    if (plugin_.disabled())
        throw System::buildMessageException(savePlace, "output plugin is disabled after a fault.", plugin_.name);

    // Publishes the job for the callbacks and withdraws it in the destructor, also when
    // func_output throws. Taking the lock exclusively there waits for callbacks still using the
    // job. The promised size stays behind for late fetches.
    struct CurrentScope {
        explicit CurrentScope(ExternalOutputFile* job) {
            std::unique_lock lock(currentMutex);
            currentJob = job;
            promisedWidth = job->scene.width;
            promisedHeight = job->scene.height;
        }
        ~CurrentScope() {
            std::unique_lock lock(currentMutex);
            currentJob = nullptr;
        }
    } current(this);
    setVideoPreload(4);
    setAudioPreload(4);

    const std::int32_t samples = pluginSampleCount(audioCount, savePlace);
    OUTPUT_INFO info{};
    info.flag = OUTPUT_INFO_FLAG_VIDEO | OUTPUT_INFO_FLAG_AUDIO;
    info.width = scene.width;
    info.height = scene.height;
    info.rate = scene.rate;
    info.scale = scene.scale;
    info.frame_count = frameCount;
    info.audio_rate = scene.audioRate;
    info.audio_channels = 2;
    info.audio_samples = samples;
    // Points into wide, which lives until save() returns; the plug-in must not use the pointer
    // after that.
    info.save_file = wide.c_str();
    info.func_fetch_video = getVideo;
    info.func_fetch_audio = getAudio;
    info.func_check_abort = checkAbort;
    info.func_show_progress = showProgress;
    info.func_set_preload = setPreload;

    const auto output = plugin_.table().func_output;
    // Stays false when call() refuses; otherwise it becomes the plug-in's own answer. A fault
    // leaves save() as an exception, and CurrentScope clears the job on the way.
    bool written = false;
    OUTPUT_INFO* record = &info;
    plugin_.call([output, record, &written] { written = output(record); }, "table.func_output", savePlace);
    return written;
}

// Fetches one frame, counted from the job's first. The result points into the shared staging
// bitmap, so its pixels last until the next fetch. Every throw inside the try ends in the catch
// below, which turns bad codes, late calls and missing frames into a zeroed frame.
void* ExternalOutputFile::getVideo(std::int32_t frame, std::uint32_t format) {
    UnguardedScope unguarded;
    auto* staging = processWideBuffer<SharedOutputBitmapBuffer>();
    if (!staging) return nullptr; // the program always has one; a bare test may not
    std::lock_guard stagingLock(staging->mutex);
    std::shared_lock jobLock(currentMutex);
    ExternalOutputFile* job = currentJob;
    // Late, the job is gone: a zeroed frame of the size its record promised.
    const std::uint64_t width = std::uint64_t(std::max(job ? job->scene.width : promisedWidth, 0));
    const std::uint64_t height = std::uint64_t(std::max(job ? job->scene.height : promisedHeight, 0));
    const auto dxgi = videoFormatOf(format);
    try {
        // No header is filled for an unknown code, so the catch counts 8 bytes a pixel: 1920 x
        // 1080 gives 16588800 bytes.
        if (dxgi == Media::DxgiFormat::Unknown)
            throw System::buildFormattedException(videoPlace, "getVideo() failed.", "format 0x%08X", format);
        if (!job) {
            // Filled although nothing will be copied: the catch takes sizeImage from it, and the
            // old value may belong to another format or size.
            Media::ImageBuffer::getBitmapInfoHeader(staging->header, dxgi, std::uint32_t(width), std::uint32_t(height));
            throw System::buildMessageException(videoPlace, "getVideo() failed.", "no output job");
        }
        Media::ImageBuffer::getBitmapInfoHeader(staging->header, dxgi, std::uint32_t(width), std::uint32_t(height));
        // Added in 64 bits and held to the range of int: with startFrame 100, frame 5 asks for
        // 105, while frame 2147483647 would give 2147483747 and is cut to 2147483647.
        const std::int64_t wanted = std::clamp<std::int64_t>(
            std::int64_t(job->startFrame) + frame, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        const auto image = job->getVideoFrame(int(wanted), dxgi, 1);
        if (!image) throw System::buildMessageException(videoPlace, "getVideo() failed.");
        staging->buffer.allocMemory(staging->header.sizeImage);
        image->copyToBitmap(staging->header, staging->buffer.data());
        return staging->buffer.data();
    } catch (...) {
        // The plug-in reads a whole frame of the asked layout whatever happened; 8 bytes a pixel
        // covers every layout for a code it made up.
        const std::uint64_t bytes =
            dxgi == Media::DxgiFormat::Unknown ? width * 8 * height : std::uint64_t(staging->header.sizeImage);
        return zeroedBitmap(*staging, bytes);
    }
}

// Fetches samples counted from the job's audio start: with audioStart 96000, start 48000 reads
// from 144000. The memory belongs to the shared raw buffer and is reused by the next fetch.
void* ExternalOutputFile::getAudio(std::int32_t start, std::int32_t length, std::int32_t* readCount,
                                   std::uint32_t format) {
    UnguardedScope unguarded;
    // Cleared before the early return and the try, so a fetch that fails reports no samples.
    if (readCount) *readCount = 0;
    auto* staging = processWideBuffer<SharedRawAudioBuffer>();
    if (!staging) return nullptr;
    std::lock_guard stagingLock(staging->mutex);
    auto& buffer = staging->buffer;
    std::shared_lock jobLock(currentMutex);
    ExternalOutputFile* job = currentJob;
    try {
        if (!job || (format != OUTPUT_WAVE_FORMAT_PCM && format != OUTPUT_WAVE_FORMAT_IEEE_FLOAT))
            throw System::buildFormattedException(audioPlace, "getAudio() failed.", "format %u", format);
        job->getAudioSamples(buffer, job->audioStart + start, length, int(format));
        if (readCount) *readCount = buffer.sampleCount;
    } catch (...) {
        // The buffer may still hold an earlier fetch or a half-finished one; it is emptied to
        // match the count of 0.
        buffer.sampleCount = 0;
        buffer.data.allocMemory(0);
    }
    return buffer.data.data();
}

// Having no job counts as aborted, so a plug-in thread that runs late is told to stop.
bool ExternalOutputFile::checkAbort() {
    std::shared_lock jobLock(currentMutex);
    return !currentJob || currentJob->abortFlag.load();
}

void ExternalOutputFile::showProgress(std::int32_t done, std::int32_t total) {
    std::shared_lock jobLock(currentMutex);
    if (!currentJob) return;
    currentJob->progress.done = done;
    currentJob->progress.total = total;
}

// Replaces the preload counts of 4 that save() set before func_output; both numbers are passed on
// as given, and a late call is ignored.
void ExternalOutputFile::setPreload(std::int32_t videoCount, std::int32_t audioCount) {
    UnguardedScope unguarded;
    std::shared_lock jobLock(currentMutex);
    if (!currentJob) return;
    currentJob->setVideoPreload(videoCount);
    currentJob->setAudioPreload(audioCount);
}

} // namespace Plugin
