#pragma once
// The process-wide owner of the font registry and the lock that serialises drawing with Cairo
// and Pango into GPU images from several threads.
#include "foundation/service.h"
#include "media/font_manager.h"

#include <mutex>

namespace Media {

class Direct2DService : public FontManager {
public:
    // Reference-counted; the first create registers the system's fonts.
    static Direct2DService& acquire() { return System::Service<Direct2DService>::acquire(); }
    static void release() { System::Service<Direct2DService>::release(); }
    static Direct2DService& get() { return System::Service<Direct2DService>::get(); }
    static bool exists() { return System::Service<Direct2DService>::exists(); }

    // Taken around drawing into GPU images (text, figures, SVG) from worker threads.
    std::recursive_mutex multithread;

private:
    Direct2DService();
    friend class System::Service<Direct2DService>;
};

} // namespace Media
