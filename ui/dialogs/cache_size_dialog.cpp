/*
 * Shows the present limits of whichever caches and services exist, and hands the confirmed numbers
 * back to those same objects. One that does not exist still gets a field with a default, but its
 * number goes nowhere.
 */
#include "ui/dialogs/cache_size_dialog.h"

#include "foundation/setting_service.h"
#include "io/input_service.h"
#include "render/cache/cache_service.h"
#include "render/render_service.h"

#include <algorithm>
#include <climits>

namespace Dialog {

bool CacheSizeDialog::show() {
    Cache::ImageCache* image = Cache::findImageCache();
    Cache::AudioCache* audio = Cache::findAudioCache();
    Cache::WaveformCache* waveform = Cache::findWaveformCache();
    auto* input = Plugin::InputService::exists() ? &Plugin::InputService::get() : nullptr;
    auto* player = Render::RenderService::exists() ? &Render::RenderService::get().player : nullptr;
    // The upper limit of the three cache fields. The lower bound of 100 keeps the image field's
    // range from being empty (50 becomes 100, 16384 stays), and the upper bound makes the cast to
    // int lossless.
    const int memory =
        static_cast<int>(std::clamp<std::int64_t>(Setting::SettingService::get().system.physicalMemory, 100, INT_MAX));

    DialogItemInteger* imageSize =
        addItemInteger("画像キャッシュサイズ [MB]", image ? image->cacheSize() : 100, 100, memory);
    DialogItemInteger* audioSize =
        addItemInteger("音声キャッシュサイズ [MB]", audio ? audio->cacheSize() : 10, 10, memory);
    DialogItemInteger* waveformSize =
        addItemInteger("音声波形キャッシュサイズ [MB]", waveform ? waveform->waveformCacheSize : 10, 10, memory);
    DialogItemInteger* handles =
        addItemInteger("ファイルハンドルキャッシュ数", input ? input->fileHandleLimit() : 20, 5, 200);
    DialogItemInteger* bufferTime =
        addItemInteger("プレビュー再生のバッファリング時間 [ms]", player ? player->bufferTime : 500, 100, 30000);
    if (!create()) return false;
    // Each cache takes its new limit and evicts down to it under its own mutex, in this order.
    if (image) image->setCacheSize(imageSize->value);
    if (audio) audio->setCacheSize(audioSize->value);
    // The size is read as a plain field above but written through the setter, because the setter
    // also evicts.
    if (waveform) waveform->setCacheSize(waveformSize->value);
    if (input) input->setFileHandleLimit(handles->value);
    if (player) player->bufferTime = bufferTime->value;
    return true;
}

} // namespace Dialog
