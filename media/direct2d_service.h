#pragma once
// The process-wide owner of the font registry and the lock that serialises drawing with Cairo
// and Pango into GPU images from several threads.
#include "media/font_manager.h"

#include <mutex>

namespace Media {

class Direct2DService : public FontManager {
public:
    // Reference-counted; the first create registers the system's fonts.
    static Direct2DService& create();
    static void release();
    static Direct2DService& Get();
    static bool exists();

    // Taken around drawing into GPU images (text, figures, SVG) from worker threads.
    std::recursive_mutex multithread;

private:
    Direct2DService();
    int references = 0;
};

} // namespace Media
