/*
 * Adds the program's AVI, PNG and JPEG savers to the given output service, in that fixed order.
 */
#include "io/builtin_savers.h"

#include "io/avi_file_save.h"
#include "io/image_file_save.h"
#include "io/output_service.h"

namespace Plugin {

void registerBuiltinSavers(OutputService& service) {
    service.registerPlugin<AviFileSave>();
    service.registerPlugin<PngFileSave>();
    service.registerPlugin<JpgFileSave>();
}

} // namespace Plugin
