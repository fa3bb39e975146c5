#pragma once
// Still images and movie frames as CPU images, decoded once and shared by every object and frame
// that shows them, and decoded ahead on the cache's loader thread while a render is still busy
// with earlier layers. A source is a file track, read through the input source, or another scene
// of the project ("*" and its number), which the video render worker renders on request.
#include "render/cache/cache_key.h"
#include "render/cache/media_cache.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Edit {
class Scene;
}
namespace Event {
class EventService;
}
namespace Media {
class ImageBuffer;
}

namespace Cache {

class InputSource;

// How the image cache reaches scenes: the scene that a "*N" name stands for, and a render of one
// of its frames read back into a CPU image. The render calls back exactly once, with an empty
// image when the frame could not be made (failed, cancelled, or the worker stopped).
struct SceneFrames {
    using Callback = std::function<void(std::shared_ptr<Media::ImageBuffer>)>;
    std::function<std::shared_ptr<Edit::Scene>(std::string_view name)> findScene;
    std::function<void(Edit::Scene& scene, int frame, Callback callback)> requestSceneImage;
};

// The scenes of the edit service's project, rendered by the video render worker of the installed
// render object (see setRenderService); without one, every frame comes back empty.
SceneFrames defaultSceneFrames();

class ImageCache : public MediaCache<Media::ImageBuffer, SceneFrames> {
public:
    // Loads "ImageCacheSize" from the "Cache" group of the main ini (written back there when the
    // cache is destroyed), sets the limit and the queue bound, and drops a scene's frames whenever
    // it becomes current (events may be null: no listener).
    ImageCache(InputSource& input, System::IniFile& mainIni, Event::EventService* events,
               SceneFrames scenes = defaultSceneFrames());

    // Empties the store and forgets the stills that failed to load (the "discard caches" command).
    void clear();
    // A still that failed to load is not read again while its file stays as it was then.
    bool stillKnownToFail(const std::string& fileName);
    void rememberFailedStill(const std::string& fileName);
    // After a fetch of a movie file's frame: while its frames are asked for in forward steps, each
    // is shown once, so those more than `keptBehind` frames behind the latest are let go. Once a
    // frame further back is asked for (a second object showing the movie later, a replay), the
    // file's frames stay like any other image.
    void settleMovieFrames(const ImageCacheKey& key);

    static constexpr int defaultCacheSize = 768; // megabytes
    // Each frame kept behind is a picture of resident memory (4 MB at 1080p) that a render
    // stepping forward never asks for again: the latest frame alone stays, for the objects that
    // show it in the same frame.
    static constexpr int keptBehind = 0; // frames

private:
    // Stills that failed, with their file's stamp at the failure; render and loader threads.
    struct FileStamp {
        bool exists = false;
        std::filesystem::file_time_type time{};
        std::uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const std::string& fileName);
    std::mutex failedMutex_;
    std::unordered_map<std::string, FileStamp> failedStills_;
    // Movie files fetched so far: the latest frame, and whether an earlier one was asked for again.
    struct MovieSteps {
        int latest = 0;
        bool revisited = false;
    };
    std::mutex stepsMutex_;
    std::unordered_map<std::string, MovieSteps> movieSteps_;
};

// The bytes an image is charged against the limit: its pixel data, pitch x height.
std::uint64_t imageBytes(const Media::ImageBuffer& image);

// A still image (key (file name, 0)), waiting for its load.
std::shared_ptr<Media::ImageBuffer> getImage(ImageCache& cache, std::string_view fileName);
void preloadImage(ImageCache& cache, std::string_view fileName);
// The frame of a movie track or a scene at a time in seconds of the source. For a scene the frame
// must have been preloaded: the fetch waits for a pending frame but asks for no render.
std::shared_ptr<Media::ImageBuffer> getMovieFrame(ImageCache& cache, std::string_view fileName, unsigned int track,
                                                  double time);
// Loads a file's frame ahead on the loader thread, or renders a scene's frame on the calling
// thread (the video coordinating thread), whose object thread then puts it.
void preloadMovieFrame(ImageCache& cache, std::string_view fileName, unsigned int track, double time);
// The loader of file frames (on the loader thread): reads the key's frame and puts it; false when
// the read gave nothing.
bool loadImage(ImageCache& cache, const ImageCacheKey& key);

} // namespace Cache
