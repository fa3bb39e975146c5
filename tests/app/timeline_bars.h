#pragma once
// Objects of the video family as the timeline shows them on a screenshot: bars of the family's
// blue gradient, found by their length; and the project of one such object.
#include <filesystem>
#include <memory>
#include <optional>

typedef struct _GdkPixbuf GdkPixbuf;

namespace TestSupport {

// A pixel of a video-family object's body.
bool bluish(unsigned colour);

struct Bar {
    int left = 0;
    int right = 0; // exclusive
    int top = 0;
};

// The first horizontal run of bluish pixels between `minimum` and `maximum` long, scanning rows
// from the top: the visible body of one object.
std::optional<Bar> findBar(const std::shared_ptr<GdkPixbuf>& image, int minimum, int maximum);

// Saves a project whose first layer holds a figure over frames 0 to lastFrame (built by the editor's
// own start-up in this process), played at `framesPerSecond`.
void saveFigureProject(const std::filesystem::path& file, int lastFrame, int framesPerSecond = 30);

} // namespace TestSupport
