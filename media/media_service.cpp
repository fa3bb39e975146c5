/*
 * Defines the service's constructor and destructor, both defaulted, out of line.
 */
#include "media/media_service.h"

namespace Media {

MediaService::MediaService() = default;

MediaService::~MediaService() = default;

} // namespace Media
