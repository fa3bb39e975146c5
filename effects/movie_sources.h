#pragma once
// The sources of objects that play a media file: "動画ファイル" (picture and sound) and
// "音声ファイル" (sound only).
#include "effect/effect_item_number.h"
#include "effect/effect_item_value.h"
#include "effect/input_movie_effect.h"
#include "effects/builtin_effect.h"

namespace Effect {

// The track that plays: the item's value limited to the file's tracks; 0 for a file of one track.
unsigned playedTrack(int value, int trackCount);

class MovieLoad : public EffectBase, public InputMultiTrackMovieEffect {
public:
    MovieLoad();
    std::shared_ptr<EffectBase> createInstance() override;

    ImageHandle inputVideo(EffectContext& context) override;
    void prefetchVideo(EffectContext& context) override;
    AudioHandle inputAudio(AudioEffectContext& context) override;
    void prefetchAudio(AudioEffectContext& context) override;
    std::string getDisplayName() override;
    // 0: whether the object carries sound; 1: the file's audio track count.
    int getStreamInfo(int query) override;
    std::shared_ptr<Media::WaveformBuffer> getWaveform() override;
    float getWaveformPosition(EffectContext& context) override;
    bool editEvent(EditEvent& event) override;
    bool canOpenFile(const EffectItem* reserved, std::string_view path) override;
    void updateItemState() override;
    // A press on the file row shows the medium's information.
    void customizeSetting(Component::EffectSetting& block) override;

    EffectItemNumber playPositionItem{&items, "再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber playSpeedItem{&items, "再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile fileItem{&items, ItemType::File, "ファイル"};
    EffectItemInteger trackItem{&items, ItemType::Integer, "トラック"};
    EffectItemCheck loopItem{&items, ItemType::Check, "ループ再生"};
    EffectItemInteger withAudio{&items, ItemType::HiddenInteger, "音声付き"}; // 1 while the file has sound
    EffectItemYUV yuv{&items, ItemType::YUV, "YUV"};
};

class AudioLoad : public EffectBase, public InputMultiTrackMovieEffect {
public:
    AudioLoad();
    std::shared_ptr<EffectBase> createInstance() override;

    AudioHandle inputAudio(AudioEffectContext& context) override;
    void prefetchAudio(AudioEffectContext& context) override;
    std::string getDisplayName() override;
    std::shared_ptr<Media::WaveformBuffer> getWaveform() override;
    float getWaveformPosition(EffectContext& context) override;
    bool editEvent(EditEvent& event) override;
    bool canOpenFile(const EffectItem* reserved, std::string_view path) override;
    void updateItemState() override;
    // A press on the file row shows the medium's information.
    void customizeSetting(Component::EffectSetting& block) override;

    EffectItemNumber playPositionItem{&items, "再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber playSpeedItem{&items, "再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile fileItem{&items, ItemType::File, "ファイル"};
    EffectItemInteger trackItem{&items, ItemType::Integer, "トラック"};
    EffectItemCheck loopItem{&items, ItemType::Check, "ループ再生"};
};

} // namespace Effect
