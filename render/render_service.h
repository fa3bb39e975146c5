#pragma once
// The process-wide render object: the video and the audio render worker and the movie player. The
// program entry builds it after the edit service, whose current scene the workers render, and
// releases it before that. Panels and menus reach it through RenderInstance.
#include "foundation/main_ini.h"
#include "render/movie_player.h"
#include "render/render_audio_worker.h"
#include "render/render_video_worker.h"

#include <chrono>
#include <memory>

namespace Edit {
class SectionOwner;
}
namespace Media {
class XAudio2Service;
}
namespace System {
class IniFile;
}

namespace Render {

class RenderService {
    // First, so that the main ini outlives the "Render.video" group, which saves into it.
    Setting::MainIniReference mainIni_;

public:
    // The configuration documents are those of the setting service: "system.conf" and "style.conf".
    RenderService(Edit::SectionOwner& sections, System::IniFile& systemDocument, System::IniFile& styleDocument,
                  RenderWorkerBase::Seams seams = {});
    // Stops both workers before either is destroyed: a video request may wait for scene audio.
    // The player plays through the process-wide audio output, or through one of its own when
    // there is none (tests).
    ~RenderService();
    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    // The process-wide instance, counted like every service.
    static RenderService& acquire(Edit::SectionOwner& sections, System::IniFile& systemDocument,
                                  System::IniFile& styleDocument);
    static void release();
    static RenderService& get();
    static bool exists();

    // At exit: the video worker's threads stop, then the audio worker's, then playback. False
    // when a thread has not ended within `most`: it is left as it is, and so must be this object
    // and everything the thread may reach (the process ends without releasing them).
    bool stopAtExit(std::chrono::milliseconds most);

    RenderVideoWorker video;
    RenderAudioWorker audio;

private:
    std::unique_ptr<Media::XAudio2Service> ownAudio_;
    std::unique_ptr<PlaybackWorkers> playbackWorkers_;

public:
    // After the workers, so that it goes first.
    MoviePlayer player;
};

// What panels, menus and the preview derive from to reach the render object, which must exist.
class RenderInstance {
public:
    RenderInstance();
    explicit RenderInstance(RenderService& service) : renderService(service) {}

    RenderService& renderService;
};

} // namespace Render
