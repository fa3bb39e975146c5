#pragma once
// A scene's audio block rendered for a caller that waits for it on another thread. A type of the
// namespace rather than of the worker, so that lower layers can name it without the worker.
#include "foundation/sync.h"
#include "media/audio_buffer.h"
#include "render/pre_input_buffer.h"

namespace Render {

// The block and a manual-reset event, unsignalled at first. The event is set once the block is
// final: the rendered samples, or no samples at all when the render could not be completed (it
// failed, was dropped or its worker stopped). Until then only the render writes the block.
class AudioRenderingBuffer : public PreInputBuffer, public Media::AudioBuffer, public Sync::Event {};

} // namespace Render
