#include "render/render_service.h"

#include "foundation/service.h"

namespace Render {

RenderService::RenderService(Edit::SectionOwner& sections, System::IniFile& systemDocument,
                             System::IniFile& styleDocument, RenderWorkerBase::Hooks hooks)
    : video(sections, *mainIni_, systemDocument, styleDocument, hooks), audio(sections, hooks) {}

RenderService::~RenderService() {
    video.stop();
    audio.stop();
}

RenderService& RenderService::acquire(Edit::SectionOwner& sections, System::IniFile& systemDocument,
                                      System::IniFile& styleDocument) {
    return System::Service<RenderService>::acquire(sections, systemDocument, styleDocument);
}

void RenderService::release() { System::Service<RenderService>::release(); }

RenderService& RenderService::Get() { return System::Service<RenderService>::get(); }

bool RenderService::exists() { return System::Service<RenderService>::exists(); }

RenderInstance::RenderInstance() : renderService(RenderService::Get()) {}

} // namespace Render
