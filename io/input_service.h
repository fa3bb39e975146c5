#pragma once
// The one place through which the program reads media files. It keeps the registry of readers,
// chooses the readers that may open a file by its extension and the media kind asked for, tries
// them in the users' priority order, and keeps the most recently used open files so that the
// caches and the media sources do not reopen a file for every read. It also builds the file
// dialog filters of the media sources and the keys under which one track of a file is opened.
//
// Locks, always taken in this order: the open-file cache mutex (held while a file opens), then a
// staging buffer mutex (SharedBitmapBuffer, SharedAudioBlockBuffer), then a plug-in's own mutex.
#include "foundation/config.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/main_ini.h"
#include "foundation/service.h"
#include "io/input_plugin.h"
#include "io/plugin_registration.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Plugin {

class InputService {
public:
    using PluginList = std::vector<std::shared_ptr<InputPlugin>>;
    // Extension -> the readers that take it, in priority order. Ordered by extension, so that
    // the filters list the extensions sorted.
    using ExtensionMap = std::map<std::string, PluginList>;

    // What the constructor registers, in this order. An empty phase registers nothing.
    struct Phases {
        // The built-in readers (builtinPhases() fills it with the four of the program).
        std::function<void(InputService&)> builtinReaders;
        // Each native plug-in library "%Plugin%/*.lmi2", given its full path.
        std::function<void(InputService&, const std::string& path)> nativePlugin;
        // Each older 32-bit plug-in "%Plugin%/*.lmi", given its bare file name.
        std::function<void(InputService&, const std::string& fileName)> pipe32Plugin;
    };
    // What the service asks of the window; the window's wiring installs it. Empty: nothing is
    // switched (headless runs, tests).
    struct Seams {
        // Disables the window's input while a reader's setting dialog runs outside the main loop's
        // reach (an older plug-in's dialog in its host), Escape presses and close requests too,
        // or enables it again.
        std::function<void(bool enabled)> setInputEnabled;
    };

    // The program's phases: the four built-in readers, the native plug-in libraries and the older
    // plug-ins, each served by its own pipe32lmi.
    static Phases builtinPhases();
    // Registers ImageFileReader, AviFileReader, WaveFileReader and MediaFileReader in this order.
    static void registerBuiltinReaders(InputService& service);

    // Loads "Input" (taking a reference to the main ini), registers the readers of every phase
    // and builds the maps and filters.
    explicit InputService(const Phases& phases);
    // Releases the open files, the filters, the maps, the readers (each writes its group), then
    // writes "Input".
    ~InputService();
    InputService(const InputService&) = delete;
    InputService& operator=(const InputService&) = delete;

    static InputService& acquire(const Phases& phases) { return System::Service<InputService>::acquire(phases); }
    static void release() { System::Service<InputService>::release(); }
    static InputService& get() { return System::Service<InputService>::get(); }
    static bool exists() { return System::Service<InputService>::exists(); }

    // Creates a reader of class T and registers it: logged, appended, given the next index as its
    // default priority and its ini group loaded. A reader whose creation throws is reported in
    // the error box with its class name and left out; empty is answered then.
    template <typename T, typename... Args>
    std::shared_ptr<T> registerPlugin(Args&&... args);

    // The open file for the key (a path, or a track key), with video for kind 1 or audio for
    // kind 2; empty on any failure (the failure was logged). From the open-file cache when it is
    // there. Any thread.
    std::shared_ptr<InputFile> getInputFile(const std::string& key, int kind);
    // The file with video when the video readers give it, else with audio: what a dropped file
    // holds. A file without video is no failure here and logs no error.
    std::shared_ptr<InputFile> getMediaFile(const std::string& key);
    // Opens the key's file through the readers of its extension; throws on every failure.
    // The caller holds the cache mutex (getInputFile's opener does).
    std::shared_ptr<InputFile> openFile(const std::string& key, int kind);

    // The path for track 0, else ":" + the character '0' + track + the path; a track above 50
    // throws "invalid track index".
    static std::string MakeMultiTrackFileName(const std::string& path, unsigned track);

    // Drops every cached file (files still held elsewhere stay open until let go).
    void clearFileCache();
    // Sets the number of open files kept ("FileHandleMax") and drops the least recently used
    // beyond it.
    void setFileHandleLimit(int limit);
    int fileHandleLimit() const;
    // Number of files in the open-file cache.
    std::size_t cachedFileCount() const;

    // Sorts the readers by priority (ties by registration order) and rebuilds the maps and the
    // filters; advances the change counter. Main thread.
    void updateExtTypeList();
    // One dialog filter entry: label + " (" + "*.ext" joined with ";" + ")", and that pattern list.
    static System::FileFilterEntry buildFileFilter(const ExtensionMap& map, const std::string& label);

    // A number that changes whenever the readers, their order or their extensions change, or the
    // caches are discarded, so that stored media facts become stale. Never 0.
    unsigned changeCounter() const { return changeCounter_.load(); }
    void advanceChangeCounter();

    // The readers in priority order (main thread).
    const PluginList& plugins() const { return plugins_; }
    // Whether the lower-cased extension has a reader of that map.
    bool isVideoExtension(const std::string& extension) const;
    bool isAudioExtension(const std::string& extension) const;
    bool isImageExtension(const std::string& extension) const;
    // The dialog filters of the movie, audio and image sources. The objects stay where they are
    // for the life of the service and are rewritten in place, so file items keep pointers to them.
    const System::FileFilter& videoFilter() const { return videoFilter_; }
    const System::FileFilter& audioFilter() const { return audioFilter_; }
    const System::FileFilter& imageFilter() const { return imageFilter_; }
    const Phases& phases() const { return phases_; }

    Seams seams;

private:
    struct CacheEntry {
        std::int64_t weight = 1;
        std::shared_ptr<InputFile> file;
        std::string key;
    };
    using Opener = std::function<std::shared_ptr<InputFile>()>;

    // The first file a reader of the kind's map opens, whatever media it holds; throws when no reader
    // takes the extension or opens the file.
    std::shared_ptr<InputFile> openWithReaders(const std::string& key, int kind);
    void registerPluginFolder(const std::string& pattern, bool fullPaths,
                              const std::function<void(InputService&, const std::string&)>& registerOne);
    void addRegistered(std::shared_ptr<InputPlugin> plugin);
    static void reportRegistrationFailure(const std::type_info& type, const std::string& reason);
    // Under the cache mutex: the cached file moved to the front, else what the opener answers.
    std::shared_ptr<InputFile> findCachedFile(const std::string& key, const Opener& opener);
    // The caller holds the cache mutex.
    void addCachedFile(const std::string& key, std::shared_ptr<InputFile> file);
    void trimFileHandles();

    Setting::MainIniReference mainIni_;
    int fileHandleMax_ = 20;
    System::Config config_{"Input"}; // written back last, after the readers
    Phases phases_;
    int registeredCount_ = 0;
    PluginList plugins_;
    ExtensionMap videoMap_;
    ExtensionMap audioMap_;
    ExtensionMap imageMap_;
    System::FileFilter videoFilter_;
    System::FileFilter audioFilter_;
    System::FileFilter imageFilter_;
    std::atomic<unsigned> changeCounter_{1};

    // The open-file cache, most recently used first; everything below is guarded by cacheMutex_,
    // and so are the maps while a file opens.
    mutable std::mutex cacheMutex_;
    std::list<CacheEntry> cacheList_;
    std::unordered_map<std::string, std::list<CacheEntry>::iterator> cacheMap_;
    int cacheLimit_ = 0;
    std::int64_t cacheTotal_ = 0;
};

template <typename T, typename... Args>
std::shared_ptr<T> InputService::registerPlugin(Args&&... args) {
    auto plugin = buildPlugin<T>(reportRegistrationFailure, std::forward<Args>(args)...);
    if (plugin) addRegistered(plugin);
    return plugin;
}

} // namespace Plugin
