#include "ui/window/bitmap_set.h"

#include "media/image_service.h"

namespace Window {

const std::array<int, BitmapSet::count>& BitmapSet::resourceIds() {
    static const std::array<int, count> ids{
        136, // camera, green
        138, // camera, white
        137, // camera, grey
        133, // arrow up
        134, // arrow down
        141, // loop
        142, // loudspeaker
        149, // magnifier with plus
        144, // closed padlock
        145, // open padlock, grey
        147, // clipping, white
        148, // clipping, grey
        152, // chain link, white
        153, // chain link, grey
        150, // film strip
        151, // picture
        154, // gear
        155, // sparkles
        156, // letter T
        157, // pipette
        159, // clock
        160, // three colour circles
    };
    return ids;
}

BitmapSet::BitmapSet() {
    for (std::size_t i = 0; i < count; ++i) {
        entries_[i].setGenerator([id = resourceIds()[i]](Media::ComResource<cairo_surface_t>::Pointer& slot) {
            slot.reset(Media::ImageService::get().loadFromResource(id).release());
        });
    }
}

BitmapSet::~BitmapSet() {
    for (std::size_t i = count; i-- > 0;) entries_[i].release();
}

} // namespace Window
