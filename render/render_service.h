#pragma once
// The process-wide render object: the video and the audio render worker. The program entry builds
// it after the edit service, whose current scene the workers render, and releases it before that.
// Panels and menus reach it through RenderInstance.
#include "foundation/main_ini.h"
#include "render/render_audio_worker.h"
#include "render/render_video_worker.h"

namespace Edit {
class SectionOwner;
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
                  RenderWorkerBase::Hooks hooks = {});
    // Stops both workers before either is destroyed: a video request may wait for scene audio.
    ~RenderService();
    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    // The process-wide instance, counted like every service.
    static RenderService& acquire(Edit::SectionOwner& sections, System::IniFile& systemDocument,
                                  System::IniFile& styleDocument);
    static void release();
    static RenderService& Get();
    static bool exists();

    RenderVideoWorker video;
    RenderAudioWorker audio;
};

// What panels, menus and the preview derive from to reach the render object, which must exist.
class RenderInstance {
public:
    RenderInstance();
    explicit RenderInstance(RenderService& service) : renderService(service) {}

    RenderService& renderService;
};

} // namespace Render
