#pragma once
// The mask of a wipe at a progress: the transition list's entry drawn as a work image, opaque where
// the transition has arrived. The clock and straight wipes are drawn by the clipping filters'
// routines and the shapes are blurred by the blur filter's, all borrowed from the registry's
// prototypes; PNG entries are read through the image caches of the caller's facts.
#include "effect/effect_base.h"
#include "effect/image_services.h"
#include "media/resource/transition_list.h"

namespace Resource {

// Render threads. A new width x height work image, or none for a size of 0 or a PNG that cannot
// be had. Progress runs from 0 to 1; the blur softens the edge; with `keepAspect` a shape keeps
// its proportions (and a PNG its aspect). Without image caches a PNG entry gives none.
Effect::ImageHandle createTransitionImage(const TransitionEntry& entry, int width, int height, float progress, int blur,
                                          bool keepAspect, Effect::ImageCaches* images = nullptr);
// The PNG form of the above.
Effect::ImageHandle createTransitionImageFromFile(const TransitionEntry& entry, int width, int height, float progress,
                                                  int blur, bool keepAspect, Effect::ImageCaches* images);

} // namespace Resource
