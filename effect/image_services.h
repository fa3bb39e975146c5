#pragma once
// Where effects take images that subsystems above the framework keep: the image and movie-frame
// caches and the named temporary images of the render request, which come with the call's context
// (the facts and the request), and the drawing of built-in figures, installed at start-up by the
// figure list. Without them there is no image to give, so a mask or figure that needs one shows
// nothing.
#include <functional>
#include <memory>
#include <string>

namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Effect {

// The image cache and the movie frames it holds. The caches are thread-safe: any render thread
// asks.
class ImageCaches {
public:
    virtual ~ImageCaches() = default;
    // The image file's picture (key: path and 0), loading it and waiting on a miss; none when it
    // does not load.
    virtual std::shared_ptr<Media::ImageBuffer> getImage(const std::string& path) = 0;
    // Queues the load without waiting.
    virtual void preloadImage(const std::string& path) = 0;
    // The frame of a source ("*" and a number for a scene) at a time in seconds, loading or
    // rendering it and waiting on a miss; none when there is none.
    virtual std::shared_ptr<Media::ImageBuffer> getMovieFrame(const std::string& source, int track, double seconds) = 0;
    virtual void preloadMovieFrame(const std::string& source, int track, double seconds) = 0;
};

// The named work images of one render request; used only on that request's object thread.
class TemporaryImages {
public:
    virtual ~TemporaryImages() = default;
    // The image stored under the name, which becomes the most recently used; none when absent.
    virtual std::shared_ptr<Media::ResourceBuffer> find(const std::string& name) = 0;
};

// Draws the figure at that position of the figure list into a new work image of the size; none
// for a position the list does not hold.
using FigureRenderer = std::function<std::unique_ptr<Media::ResourceBuffer>(int figure, int width, int height)>;
void setFigureRenderer(FigureRenderer renderer);
bool hasFigureRenderer();
// Through the installed drawing; none without it.
std::unique_ptr<Media::ResourceBuffer> renderFigure(int figure, int width, int height);

// The source name under which the caches keep a scene's frames: "*" and the scene number.
std::string makeSceneFileName(int number);

} // namespace Effect
