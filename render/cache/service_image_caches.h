#pragma once
// The image and movie-frame caches as effects read them: the image cache of the cache service
// while there is one, asked at each call (the render facts outlive the service); until the service
// is built nothing loads.
#include "effect/image_services.h"

namespace Cache {

Effect::ImageCaches& serviceImageCaches();

} // namespace Cache
