#pragma once
// The sizes of the image, audio and waveform caches, the number of open input files kept and the
// playback buffer time. Confirming applies the cache sizes and the file limit at once (each cache
// and the input service evict under their own mutex); the buffer time waits for the next playback.
#include "ui/dialogs/dialog_template.h"

namespace Dialog {

class CacheSizeDialog : public DialogTemplate {
public:
    bool show();
};

} // namespace Dialog
