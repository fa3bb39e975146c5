/*
 * Turns the current project and scene into short texts, puts them into the two footer templates
 * and hands the result to the window through the seams. A scene notification renews everything,
 * while frame and object notifications go through frameChanged, which renews only the time values
 * and the footer. The update methods build on each other: the remembered frames come first, then
 * the value texts, then updateFooter, which expands whatever the texts hold at that moment.
 */
#include "ui/dialogs/status_component.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/ini_file.h"
#include "foundation/log.h"
#include "foundation/string_util.h"
#include "model/edit_service.h"
#include "model/frame_rate.h"
#include "model/scene.h"
#include "ui/window/window_service.h"

#include <utility>

namespace Component {
namespace {

double frameSeconds(int frame, const Edit::Scene& scene) {
    return static_cast<double>(frame) * scene.getScale() / scene.getRate();
}

} // namespace

std::string projectFileName(const std::string& path) {
    const std::string expanded = System::FileName::expandPath(path);
    const std::size_t slash = expanded.rfind('/');
    return slash == std::string::npos ? expanded : expanded.substr(slash + 1);
}

// Only the last dot counts: "clip.v2.ext" gives "clip.v2", and a name whose only dot is its first
// character gives an empty text.
std::string projectBaseName(const std::string& path) {
    std::string name = projectFileName(path);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

StatusComponent::Templates StatusComponent::readTemplates(const System::IniFile& style) {
    const auto section = style.getSection("Format");
    return {section.findValue("FooterLeft").text, section.findValue("FooterRight").text};
}

StatusComponent::Seams StatusComponent::windowSeams() {
    auto& window = Window::WindowService::get();
    Seams seams;
    seams.setFooterText = [&window](const std::string* left, const std::string* right) {
        window.setFooterText(left, right);
    };
    seams.title = [&window] { return window.currentTitle(); };
    seams.setTitle = [&window](const std::string& text) { window.setTitle(text); };
    return seams;
}

StatusComponent::StatusComponent(Edit::EditService& edit, Seams seams, Templates templates)
    : edit_(edit), events_(edit.eventService), seams_(std::move(seams)), templates_(std::move(templates)) {
    // Without an event service nothing is registered, and the texts change only when the update
    // methods are called directly.
    if (!events_) return;
    events_->sceneListeners.add(listeners_([this](int) {
        // A scene notification comes with no frame of its own: the scene's cursor and length count.
        const auto scene = edit_.getCurrentScene();
        // Both numbers are stored before the texts are made, because updateTimeTexts reads them
        // from the members and not from the scene.
        cursorFrame_ = scene->cursorFrame;
        lastFrame_ = scene->getLastFrame();
        updateSceneTexts();
        updateTimeTexts();
        updateFooter();
        updateWindowTitle();
    }));
    events_->frameListeners.add(listeners_([this](int frame) { frameChanged(frame); }));
    // An object change can move the end of the scene without moving the cursor, so it takes the
    // same test with the scene's own cursor frame.
    events_->objectListeners.add(listeners_(
        [this](const Event::EventService::ObjectHandle&) { frameChanged(edit_.getCurrentScene()->cursorFrame); }));
}

StatusComponent::~StatusComponent() = default;

void StatusComponent::frameChanged(int frame) {
    const int lastFrame = edit_.getCurrentScene()->getLastFrame();
    if (frame == cursorFrame_ && lastFrame == lastFrame_) return;
    cursorFrame_ = frame;
    lastFrame_ = lastFrame;
    updateTimeTexts();
    updateFooter();
}

std::string StatusComponent::expandStatusVariable(const std::string& name) const {
    // The table holds pointers to the members, so a lookup gives the text as it is now. A new
    // footer variable needs an entry here and a member that one of the update methods fills.
    const std::pair<const char*, const std::string*> variables[] = {
        {"CurrentTime", &currentTime_}, {"TotalTime", &totalTime_},     {"CurrentFrame", &currentFrame_},
        {"TotalFrame", &totalFrame_},   {"ProjectName", &projectName_}, {"SceneName", &sceneName_},
        {"Resolution", &resolution_},   {"FrameRate", &frameRate_},     {"SamplingRate", &samplingRate_},
    };
    for (const auto& [variable, value] : variables)
        if (name == variable) return *value;
    System::Log::warn("Component::StatusComponent::expandStatusVariable", "invalid footer text variable. {%s}", name);
    return {};
}

void StatusComponent::updateSceneTexts() {
    const auto scene = edit_.getCurrentScene();
    projectName_ = projectBaseName(edit_.project.path);
    sceneName_ = scene->name;
    resolution_ = System::format("%dx%d", scene->width, scene->height);
    frameRate_ =
        System::format("%sfps", System::formatNumber(Edit::getFrameRateValue(scene->getRate(), scene->getScale())));
    // Divided as a floating-point number, so 44100 keeps its fraction as 44.1.
    samplingRate_ = System::format("%skhz", System::formatNumber(scene->audioRate / 1000.0));
}

void StatusComponent::updateTimeTexts() {
    const auto scene = edit_.getCurrentScene();
    // Times use the frames counted from 0, so the first frame stands at zero seconds and the total
    // is the start of the last frame, not its end.
    currentTime_ = System::formatTimePrecise(frameSeconds(cursorFrame_, *scene));
    totalTime_ = System::formatTimePrecise(frameSeconds(lastFrame_, *scene));
    // Frame numbers are shown counted from 1: cursor frame 0 reads "1", and a last frame of 99
    // gives a total of "100".
    currentFrame_ = System::format("%d", cursorFrame_ + 1);
    totalFrame_ = System::format("%d", lastFrame_ + 1);
}

void StatusComponent::updateFooter() {
    const auto expand = [this](const std::string& name) { return expandStatusVariable(name); };
    // The placeholders are replaced in place, so each update starts from a fresh copy of the
    // template; otherwise the names would be gone after the first one.
    footerLeft_ = templates_.left;
    System::replacePlaceholders(footerLeft_, expand);
    footerRight_ = templates_.right;
    System::replacePlaceholders(footerRight_, expand);
    if (seams_.setFooterText) seams_.setFooterText(&footerLeft_, &footerRight_);
}

void StatusComponent::updateWindowTitle() {
    std::string title = projectFileName(edit_.project.path);
    // A project without a file name shows the program's title instead.
    if (title.empty()) title = std::string(System::programTitle);
    // A title that is already right is not set again; without the title seam it is set every time.
    if (seams_.title && seams_.title() == title) return;
    if (seams_.setTitle) seams_.setTitle(title);
}

} // namespace Component
