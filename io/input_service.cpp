#include "io/input_service.h"

#include "foundation/error_dialog.h"
#include "foundation/file.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "io/avi_file_reader.h"
#include "io/external_input_plugin.h"
#include "io/image_file_reader.h"
#include "io/input_pipe32.h"
#include "io/media_file_reader.h"
#include "io/wave_file_reader.h"

#include <algorithm>

namespace Plugin {
namespace {

constexpr const char* openPlace = "Plugin::InputService::openFile";
constexpr unsigned maxTrack = 50;

// The reader phases that the program's wiring fills when it builds the service.
template <auto member>
bool inputPhase() {
    using Instance = System::Service<InputService>;
    return Instance::exists() && static_cast<bool>(Instance::get().phases().*member);
}
const System::HookProbe inputPhaseHooks[] = {
    System::HookProbe{
        {"Plugin::InputService::Phases::nativePlugin", "native input plug-ins", "no \"*.lmi2\" plug-in is loaded"},
        inputPhase<&InputService::Phases::nativePlugin>},
    System::HookProbe{
        {"Plugin::InputService::Phases::pipe32Plugin", "32-bit input plug-in host", "no \"*.lmi\" plug-in is loaded"},
        inputPhase<&InputService::Phases::pipe32Plugin>},
    System::HookProbe{{"Plugin::InputService::Seams", "window service",
                       "the window takes input while a plug-in's setting dialog is open"},
                      [] {
                          using Instance = System::Service<InputService>;
                          return Instance::exists() && static_cast<bool>(Instance::get().seams.setInputEnabled);
                      }},
};

} // namespace

InputService::Phases InputService::builtinPhases() {
    Phases phases;
    phases.builtinReaders = registerBuiltinReaders;
    phases.nativePlugin = [](InputService& service, const std::string& path) {
        service.registerPlugin<ExternalInputPlugin>(path);
    };
    phases.pipe32Plugin = [](InputService& service, const std::string& fileName) {
        service.registerPlugin<InputPipe32>(fileName);
    };
    return phases;
}

void InputService::registerBuiltinReaders(InputService& service) {
    service.registerPlugin<ImageFileReader>();
    service.registerPlugin<AviFileReader>();
    service.registerPlugin<WaveFileReader>();
    service.registerPlugin<MediaFileReader>();
}

InputService::InputService(const Phases& phases) : phases_(phases) {
    config_.addInt("FileHandleMax", fileHandleMax_, 20);
    config_.attach(*mainIni_);
    {
        std::lock_guard lock(cacheMutex_);
        cacheLimit_ = fileHandleMax_;
        trimFileHandles();
    }
    if (phases_.builtinReaders) phases_.builtinReaders(*this);
    // Native libraries are registered by full path, older plug-ins by their bare file name, which
    // is what their host program is given.
    if (phases_.nativePlugin) registerPluginFolder("%Plugin%/*.lmi2", true, phases_.nativePlugin);
    if (phases_.pipe32Plugin) registerPluginFolder("%Plugin%/*.lmi", false, phases_.pipe32Plugin);
    updateExtTypeList();
}

InputService::~InputService() {
    // The open files first: each may still use the reader that opened it.
    clearFileCache();
}

void InputService::registerPluginFolder(const std::string& pattern, bool fullPaths,
                                        const std::function<void(InputService&, const std::string&)>& registerOne) {
    for (const auto& path : listPluginFolder(pattern, fullPaths)) registerOne(*this, path);
}

void InputService::reportRegistrationFailure(const std::type_info& type, const std::string& reason) {
    System::showErrorDialog(
        System::format("failed to register input plugin. [%s]\n\n%s", System::className(type), reason));
}

void InputService::addRegistered(std::shared_ptr<InputPlugin> plugin) {
    System::Log::info("Plugin::InputService::registerPlugin", "register input plugin [%s]", plugin->name);
    plugins_.push_back(plugin);
    plugin->initializeConfig(registeredCount_++, *mainIni_);
}

void InputService::updateExtTypeList() {
    constexpr const char* source = "Plugin::InputService::updateExtTypeList";
    // Loaders read the maps while they open files, under the cache mutex.
    std::lock_guard lock(cacheMutex_);
    videoMap_.clear();
    audioMap_.clear();
    imageMap_.clear();
    // Equal priorities keep the order of registration, so the order never depends on the sort.
    std::stable_sort(plugins_.begin(), plugins_.end(), [](const auto& a, const auto& b) {
        if (a->priority != b->priority) return a->priority < b->priority;
        return a->registrationIndex() < b->registrationIndex();
    });
    for (const auto& plugin : plugins_) {
        for (const auto& extension : plugin->getExtList()) {
            if (plugin->flag & InputPlugin::deliversVideo) {
                videoMap_[extension].push_back(plugin);
                System::Log::info(source, "[Video] %s -> [%s]", extension, plugin->name);
            }
            if (plugin->flag & InputPlugin::deliversAudio) {
                audioMap_[extension].push_back(plugin);
                System::Log::info(source, "[Audio] %s -> [%s]", extension, plugin->name);
            }
            if (plugin->flag & InputPlugin::readsImages) {
                imageMap_[extension].push_back(plugin);
                System::Log::info(source, "[Image] %s -> [%s]", extension, plugin->name);
            }
        }
    }
    videoFilter_.assign({buildFileFilter(videoMap_, "VideoFile")});
    audioFilter_.assign({buildFileFilter(audioMap_, "AudioFile")});
    imageFilter_.assign({buildFileFilter(imageMap_, "ImageFile")});
    advanceChangeCounter();
}

System::FileFilterEntry InputService::buildFileFilter(const ExtensionMap& map, const std::string& label) {
    std::string patterns;
    for (const auto& [extension, plugins] : map) {
        if (!patterns.empty()) patterns += ';';
        patterns += "*." + extension;
    }
    return {label + " (" + patterns + ")", patterns};
}

void InputService::advanceChangeCounter() {
    // 0 means "never read" to the holders of a stamp, so the counter skips it when it wraps.
    unsigned current = changeCounter_.load();
    unsigned next;
    do {
        next = current + 1 == 0 ? 1 : current + 1;
    } while (!changeCounter_.compare_exchange_weak(current, next));
}

bool InputService::isVideoExtension(const std::string& extension) const {
    std::lock_guard lock(cacheMutex_);
    return videoMap_.contains(extension);
}

bool InputService::isAudioExtension(const std::string& extension) const {
    std::lock_guard lock(cacheMutex_);
    return audioMap_.contains(extension);
}

bool InputService::isImageExtension(const std::string& extension) const {
    std::lock_guard lock(cacheMutex_);
    return imageMap_.contains(extension);
}

std::string InputService::MakeMultiTrackFileName(const std::string& path, unsigned track) {
    if (track == 0) return path;
    if (track > maxTrack)
        throw System::buildMessageException("Plugin::InputService::MakeMultiTrackFileName", "invalid track index");
    return ":" + std::string(1, static_cast<char>('0' + track)) + path;
}

namespace {

// The track and the path of a file key; throws for a track character above 50.
std::string splitKey(const std::string& key, unsigned& track) {
    track = 0;
    if (key.empty() || key[0] != ':') return key;
    track = key.size() < 2 ? maxTrack + 1 : static_cast<unsigned>(static_cast<unsigned char>(key[1])) - '0';
    if (track > maxTrack) throw System::buildMessageException(openPlace, "invalid track index.", key);
    return key.substr(2);
}

} // namespace

std::shared_ptr<InputFile> InputService::openWithReaders(const std::string& key, int kind) {
    unsigned track = 0;
    const std::string path = splitKey(key, track);
    System::Log::info(openPlace, "open media file [%s]:%d", path, track);
    const auto& map = kind == videoKind ? videoMap_ : audioMap_;
    auto found = map.find(System::FileName::getExtension(path));
    if (found == map.end()) throw System::buildMessageException(openPlace, "not supported file.", path);
    for (const auto& plugin : found->second) {
        // A reader that throws ends the search: its exception leaves here unchanged.
        auto file = plugin->openFile(path, track);
        if (!file) continue;
        file->plugin = plugin.get();
        return file;
    }
    throw System::buildMessageException(openPlace, "can not open file.", path);
}

std::shared_ptr<InputFile> InputService::openFile(const std::string& key, int kind) {
    auto file = openWithReaders(key, kind);
    unsigned track = 0;
    const std::string path = splitKey(key, track);
    if (kind == videoKind && !(file->flag & InputFile::hasVideo))
        throw System::buildMessageException(openPlace, "file is no video.", path);
    if (kind != videoKind && !(file->flag & InputFile::hasAudio))
        throw System::buildMessageException(openPlace, "file is no audio.", path);
    return file;
}

std::shared_ptr<InputFile> InputService::getInputFile(const std::string& key, int kind) {
    if (key.empty()) return {};
    std::shared_ptr<InputFile> file;
    try {
        file = findCachedFile(key, [&] {
            auto opened = openFile(key, kind);
            // A still image without audio is not kept: its pixels live in the image cache.
            if (opened->frameNum > 1 || (opened->flag & InputFile::hasAudio)) addCachedFile(key, opened);
            return opened;
        });
    } catch (const std::exception&) {
        return {}; // the exception logged its text when it was built
    }
    // The cache is keyed by the key alone, so a cached file may lack the kind asked for.
    if (kind == videoKind && (file->flag & InputFile::hasVideo)) return file;
    if (kind == audioKind && (file->flag & InputFile::hasAudio)) return file;
    return {};
}

std::shared_ptr<InputFile> InputService::getMediaFile(const std::string& key) {
    if (key.empty()) return {};
    // Asked for whatever the file holds, a file without video is an answer, not a failure: the video
    // readers are asked only for an extension they take, and a file of theirs without video is let
    // go (not kept, so that the audio readers' priority still decides) before the audio readers are
    // asked.
    std::shared_ptr<InputFile> file;
    try {
        unsigned track = 0;
        const std::string extension = System::FileName::getExtension(splitKey(key, track));
        if (isVideoExtension(extension)) {
            file = findCachedFile(key, [&] {
                auto opened = openWithReaders(key, videoKind);
                if (!(opened->flag & InputFile::hasVideo)) return std::shared_ptr<InputFile>();
                if (opened->frameNum > 1 || (opened->flag & InputFile::hasAudio)) addCachedFile(key, opened);
                return opened;
            });
        }
    } catch (const std::exception&) {
        // Logged when it was built; the audio readers may still take the file.
    }
    if (file && (file->flag & InputFile::hasVideo)) return file;
    return getInputFile(key, audioKind);
}

std::shared_ptr<InputFile> InputService::findCachedFile(const std::string& key, const Opener& opener) {
    // Held while the opener runs: one file opens at a time, and no reader sees the maps change.
    std::lock_guard lock(cacheMutex_);
    auto found = cacheMap_.find(key);
    if (found != cacheMap_.end()) {
        cacheList_.splice(cacheList_.begin(), cacheList_, found->second);
        return found->second->file;
    }
    return opener();
}

void InputService::addCachedFile(const std::string& key, std::shared_ptr<InputFile> file) {
    if (auto found = cacheMap_.find(key); found != cacheMap_.end()) {
        cacheTotal_ -= found->second->weight;
        cacheList_.erase(found->second);
        cacheMap_.erase(found);
    }
    cacheList_.push_front(CacheEntry{1, std::move(file), key});
    cacheMap_[key] = cacheList_.begin();
    cacheTotal_ += 1;
    trimFileHandles();
}

void InputService::trimFileHandles() {
    while (cacheTotal_ > cacheLimit_ && !cacheList_.empty()) {
        auto& last = cacheList_.back();
        cacheTotal_ -= last.weight;
        cacheMap_.erase(last.key);
        cacheList_.pop_back();
    }
}

void InputService::clearFileCache() {
    std::list<CacheEntry> released;
    {
        std::lock_guard lock(cacheMutex_);
        released.swap(cacheList_);
        cacheMap_.clear();
        cacheTotal_ = 0;
    }
}

void InputService::setFileHandleLimit(int limit) {
    std::lock_guard lock(cacheMutex_);
    fileHandleMax_ = limit;
    cacheLimit_ = limit;
    trimFileHandles();
}

int InputService::fileHandleLimit() const {
    std::lock_guard lock(cacheMutex_);
    return cacheLimit_;
}

std::size_t InputService::cachedFileCount() const {
    std::lock_guard lock(cacheMutex_);
    return cacheList_.size();
}

} // namespace Plugin
