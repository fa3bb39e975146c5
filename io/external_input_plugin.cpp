/*
 * Wraps one native input library as a plug-in of the program. load() opens the library, takes its
 * function table and checks it, and the constructor turns the result into the object that hands
 * out files. A file gets its handle, tracks and media description in open(), then reads frames and
 * one-second audio blocks through staging buffers shared by the process. Calls into the table go
 * through the owner's call() with lockCalls() held, and a staging mutex is taken before that lock.
 * Files refer back to their plug-in, so it must outlive them.
 */
#include "io/external_input_plugin.h"

#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "io/input_plugin_records.h"
#include "io/shared_buffers.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace Plugin {
namespace {

constexpr const char* constructPlace = "Plugin::ExternalInputPlugin::ExternalInputPlugin";
constexpr const char* initializePlace = "Plugin::ExternalInputPlugin::initializeExternalInputPlugin";
constexpr const char* openPlace = "Plugin::ExternalInputPlugin::ExternalInputFile::open";

int oneIf(bool value) { return value ? 1 : 0; }

} // namespace

// Carries what load() gathered to the constructor, because the base class needs the name, filter,
// information and flags before any member of this class exists.
struct ExternalInputPlugin::Loaded {
    std::string path;
    LibraryHandle library;
    INPUT_PLUGIN_TABLE table{};
    std::string name;
    std::string information;
    System::FileFilter filter;
    unsigned flag = 0;
};

ExternalInputPlugin::ExternalInputPlugin(const std::string& libraryPath) : ExternalInputPlugin(load(libraryPath)) {}

// release() passes the library handle to module_, and from then on the destructor closes it. The
// loaded strings are moved from here, so name in the body is the base class's member.
ExternalInputPlugin::ExternalInputPlugin(Loaded loaded)
    : InputPlugin(std::move(loaded.name), std::move(loaded.filter), std::move(loaded.information), loaded.flag),
      libraryPath_(std::move(loaded.path)),
      module_(loaded.library.release()),
      table_(loaded.table) {
    faults_.setDisabledText("Plugin::ExternalInputPlugin",
                            System::format("input plugin [%s] is disabled after a fault (%s)", name, libraryPath_));
    System::Log::verbose(initializePlace, "[%s] INPUT_PLUGIN_TABLE.flag=%d video=%d audio=%d", name, table_.flag,
                         oneIf(flag & deliversVideo), oneIf(flag & deliversAudio));
}

ExternalInputPlugin::~ExternalInputPlugin() {
    // A plug-in that faulted may have left anything behind (threads, handlers): it stays loaded.
    if (module_ && !faults_.disabled()) dlclose(module_);
}

ExternalInputPlugin::Loaded ExternalInputPlugin::load(const std::string& libraryPath) {
    Loaded loaded;
    loaded.path = libraryPath;
    void* proc = nullptr;
    loaded.library = loadPluginLibrary(libraryPath, "GetInputPluginTable", constructPlace, proc);
    const auto getTable = reinterpret_cast<GetInputPluginTableFunction>(proc);

    auto taken = takePluginTable(loaded.library, getTable, "(INPUT_PLUGIN_TABLE*(*)())proc", constructPlace,
                                 initializePlace, libraryPath);
    loaded.table = taken.table;
    auto texts =
        convertPluginTexts(taken.name, taken.filter, taken.information, initializePlace, "invalid input plugin table.");
    const INPUT_PLUGIN_TABLE& table = loaded.table;
    auto refuse = [](const char* what) {
        return System::buildMessageException(initializePlace, "invalid input plugin table.", what);
    };
    // The entry points that the table's flags will call.
    if (!table.func_open) throw refuse("func_open: null");
    // Required whatever the flags say, because the file's destructor calls it without a null test.
    // func_config and func_time_to_frame are not checked here, as their callers test them and can
    // do without.
    if (!table.func_close) throw refuse("func_close: null");
    if (!table.func_info_get) throw refuse("func_info_get: null");
    // A read function is needed only for a medium the table announces: with the video flag alone,
    // a null func_read_audio still loads.
    if ((table.flag & INPUT_PLUGIN_FLAG_VIDEO) && !table.func_read_video) throw refuse("func_read_video: null");
    if ((table.flag & INPUT_PLUGIN_FLAG_AUDIO) && !table.func_read_audio) throw refuse("func_read_audio: null");
    if ((table.flag & INPUT_PLUGIN_FLAG_MULTI_TRACK) && !table.func_set_track) throw refuse("func_set_track: null");

    loaded.name = std::move(texts.name);
    loaded.information = std::move(texts.information);
    loaded.filter = std::move(texts.filter);
    if (table.flag & INPUT_PLUGIN_FLAG_VIDEO) loaded.flag |= deliversVideo;
    if (table.flag & INPUT_PLUGIN_FLAG_AUDIO) loaded.flag |= deliversAudio;
    if (table.func_config) loaded.flag |= hasSetting;
    return loaded;
}

// Gives back a lock that owns nothing when the plug-in allows concurrent calls, so callers hold
// the result the same way in both cases. The mutex is not recursive: code already under it, such
// as selectTrack() inside open(), must not ask for it again.
std::unique_lock<std::mutex> ExternalInputPlugin::lockCalls() {
    if (table_.flag & INPUT_PLUGIN_FLAG_CONCURRENT) return {};
    return std::unique_lock(mutex_);
}

// A failed open and a disabled plug-in look the same to the caller, an empty pointer. When open()
// throws, the half-opened file is destroyed on the way out and its destructor deals with the
// handle.
std::shared_ptr<InputFile> ExternalInputPlugin::openFile(const std::string& path, unsigned track) {
    if (disabled()) return {};
    auto file = std::make_shared<ExternalInputFile>(*this);
    if (!file->open(path, track)) return {}; // the file closes the plug-in's handle as it goes
    return file;
}

void ExternalInputPlugin::showSetting(void* owner) {
    const auto config = table_.func_config;
    if (!config) return;
    void* module = module_;
    // Held until func_config returns, so reads from this plug-in's files wait meanwhile, unless
    // the plug-in takes concurrent calls.
    auto lock = lockCalls();
    call([config, owner, module] { config(owner, module); }, "table.func_config",
         "Plugin::ExternalInputPlugin::showSetting");
}

ExternalInputPlugin::ExternalInputFile::ExternalInputFile(ExternalInputPlugin& plugin)
    : owner_(plugin), table_(plugin.table()) {}

// handle_ is null when func_open failed or was not reached. If the plug-in is disabled, call()
// answers false without reaching func_close, and the handle is left as it is.
ExternalInputPlugin::ExternalInputFile::~ExternalInputFile() {
    if (!handle_) return;
    const auto close = table_.func_close;
    INPUT_HANDLE handle = handle_;
    try {
        auto lock = owner_.lockCalls();
        owner_.call([close, handle] { close(handle); }, "table.func_close",
                    "Plugin::ExternalInputPlugin::ExternalInputFile::~ExternalInputFile");
    } catch (...) {
        // The guard has logged the fault and the plug-in is disabled; a destructor goes on.
    }
}

// Picks one track of a type, taking the last when the wanted number is too high: with count 3,
// track 7 gives min(2, 7) = 2, and a -1 that arrived as unsigned 4294967295 gives 2 as well. A
// count of 0 has nothing to select and succeeds; the caller must reject a negative count first and
// hold lockCalls().
bool ExternalInputPlugin::ExternalInputFile::selectTrack(std::int32_t type, int count, unsigned track) {
    if (count == 0) return true;
    // Compared unsigned, as the track comes from a file key.
    const auto chosen = static_cast<std::int32_t>(std::min(static_cast<unsigned>(count - 1), track));
    const auto setTrack = table_.func_set_track;
    INPUT_HANDLE handle = handle_;
    std::int32_t answer = -1;
    if (!owner_.call([&answer, setTrack, handle, type, chosen] { answer = setTrack(handle, type, chosen); },
                     "table.func_set_track", openPlace))
        return false;
    return answer == chosen;
}

bool ExternalInputPlugin::ExternalInputFile::open(const std::string& path, unsigned track) {
    const std::u16string widePath = System::utf8ToWide(path);
    const char16_t* file = widePath.c_str();
    auto lock = owner_.lockCalls(); // the whole open, so that no other call comes in between
    INPUT_HANDLE handle = nullptr;
    const auto openFunction = table_.func_open;
    if (!owner_.call([&handle, openFunction, file] { handle = openFunction(file); }, "table.func_open", openPlace))
        return false;
    // Stored before any later step can fail, so that each return or throw from here on leaves the
    // destructor a handle to close.
    handle_ = handle;
    if (!handle_) return false;

    if (table_.flag & INPUT_PLUGIN_FLAG_MULTI_TRACK) {
        flag |= multiTrack;
        const auto setTrack = table_.func_set_track;
        std::int32_t videoCount = 0, audioCount = 0;
        // With -1 as the track number, the answer is taken as the number of tracks of that type.
        if (!owner_.call([&videoCount, setTrack, handle] { videoCount = setTrack(handle, INPUT_TRACK_VIDEO, -1); },
                         "table.func_set_track", openPlace))
            return false;
        if (!owner_.call([&audioCount, setTrack, handle] { audioCount = setTrack(handle, INPUT_TRACK_AUDIO, -1); },
                         "table.func_set_track", openPlace))
            return false;
        videoTrackNum = videoCount;
        audioTrackNum = audioCount;
        if (videoTrackNum < 0 || audioTrackNum < 0) return false;
        if (!selectTrack(INPUT_TRACK_VIDEO, videoTrackNum, track)) return false;
        if (!selectTrack(INPUT_TRACK_AUDIO, audioTrackNum, track)) return false;
    }

    INPUT_INFO info{};
    BITMAPINFOHEADER format{};
    WAVEFORMATEX audioFormat{};
    bool answered = false, hasFormat = false, hasAudioFormat = false;
    const auto infoGet = table_.func_info_get;
    if (!owner_.call(
            [&, infoGet, handle] {
                answered = infoGet(handle, &info);
                // The records it points at are the plug-in's memory: copied while the guard is armed.
                if (answered && info.format) {
                    format = *info.format;
                    hasFormat = true;
                }
                if (answered && info.audio_format) {
                    audioFormat = *info.audio_format;
                    hasAudioFormat = true;
                }
            },
            "table.func_info_get", openPlace))
        return false;
    if (!answered) return false;
    // A missing record is passed as null, so that a zeroed local is not mistaken for a format the
    // plug-in gave.
    if (!InputPluginRecords::describeMedia(info, hasFormat ? &format : nullptr, hasAudioFormat ? &audioFormat : nullptr,
                                           *this))
        return false;

    // These counts serve the log line alone: without multi-track support a medium the file has
    // counts as 1.
    const bool multi = flag & multiTrack;
    const int video = !(flag & hasVideo) ? 0 : multi ? videoTrackNum : 1;
    const int audio = !(flag & hasAudio) ? 0 : multi ? audioTrackNum : 1;
    System::Log::verbose(openPlace, "[%s] INPUT_INFO.flag=%d video=%d audio=%d multitrack=%d time2frame=%d",
                         owner_.name, info.flag, video, audio, oneIf(multi), oneIf(flag & exactTime));
    return true;
}

// Lets the plug-in write a bitmap into the shared staging buffer and copies it into a new image.
// The staging mutex stays locked until that copy is done, since the next read, from whatever file,
// reuses the buffer.
std::shared_ptr<Media::ImageBuffer> ExternalInputPlugin::ExternalInputFile::readVideo(int frame) {
    constexpr const char* place = "Plugin::ExternalInputPlugin::ExternalInputFile::readVideo";
    const auto read = table_.func_read_video;
    if (!handle_ || !read || !(flag & hasVideo) || owner_.disabled()) return {};
    auto* shared = processWideBuffer<SharedBitmapBuffer>();
    if (!shared) throw System::buildMessageException(place, "bitmap staging buffer not initialized.");
    std::lock_guard staging(shared->mutex);
    const auto format = static_cast<Media::DxgiFormat>(videoFormat);
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    Media::ImageBuffer::getBitmapInfoHeader(shared->header, format, w, h);
    shared->buffer.allocMemory(shared->header.sizeImage);
    // A plug-in that writes less must not show the pixels another file left here.
    std::memset(shared->buffer.data(), 0, shared->buffer.size());
    void* bytes = shared->buffer.data();
    INPUT_HANDLE handle = handle_;
    auto lock = owner_.lockCalls();
    if (!owner_.call([read, handle, frame, bytes] { read(handle, frame, bytes); }, "table.func_read_video", place))
        return {};
    auto image = Media::ImageBuffer::create(format, w, h);
    image->copyFromBitmap(shared->header, bytes);
    return image;
}

// Reads one second of sound, starting at sample block x audioRate. What func_read_audio returns is
// not looked at, because samples it leaves out are already silent, and the result is built while
// the staging mutex is held.
std::shared_ptr<Media::AudioBlockBuffer> ExternalInputPlugin::ExternalInputFile::readAudio(int block) {
    constexpr const char* place = "Plugin::ExternalInputPlugin::ExternalInputFile::readAudio";
    const auto read = table_.func_read_audio;
    if (!handle_ || !read || !(flag & hasAudio) || owner_.disabled()) return {};
    auto& shared = SharedAudioBlockBuffer::require(place);
    std::lock_guard staging(shared.mutex);
    // What the plug-in does not write stays silent.
    auto& raw = shared.prepareSecond(audioFormat, audioBits, audioChannels, audioRate);
    // Multiplied in 64 bits, as the interface takes a 32-bit start. At 48000 Hz, block 44739
    // starts at 2147472000 and is read; block 44740 would start at 2147520000, above 2147483647,
    // so it comes back silent without a call.
    const std::int64_t start = std::int64_t{block} * audioRate;
    // A start the interface cannot carry has nothing to read.
    if (start >= std::numeric_limits<std::int32_t>::min() && start <= std::numeric_limits<std::int32_t>::max()) {
        const auto first = static_cast<std::int32_t>(start);
        const std::int32_t length = audioRate;
        void* data = raw.data.data();
        INPUT_HANDLE handle = handle_;
        auto lock = owner_.lockCalls();
        if (!owner_.call([read, handle, first, length, data] { read(handle, first, length, data); },
                         "table.func_read_audio", place))
            return {};
    }
    return std::make_shared<Media::AudioBlockBuffer>(raw);
}

// Prefers the plug-in's own conversion and falls through to the base class when that is missing,
// disabled or faults. The fault is not passed on, so a time lookup still gets a frame.
int ExternalInputPlugin::ExternalInputFile::timeToFrame(double time) {
    const auto convert = table_.func_time_to_frame;
    // Without the plug-in's own conversion (or after a fault) the rate decides.
    if ((flag & exactTime) && convert && handle_) {
        INPUT_HANDLE handle = handle_;
        std::int32_t frame = 0;
        try {
            auto lock = owner_.lockCalls();
            if (owner_.call([&frame, convert, handle, time] { frame = convert(handle, time); },
                            "table.func_time_to_frame", "Plugin::ExternalInputPlugin::ExternalInputFile::timeToFrame"))
                return frame;
        } catch (const std::exception&) {
            // Logged by the guard; the plug-in is disabled now.
        }
    }
    return InputFile::timeToFrame(time);
}

} // namespace Plugin
