#pragma once
// The footer's two texts and the main window's title, kept up to date with the project, the
// current scene, the cursor and the scene's length. The footer texts are templates from the
// style configuration with variable names in braces. Not a panel: it draws nothing, the window
// shows the texts. Main thread only.
#include "ui/window/listener_guard.h"

#include <functional>
#include <memory>
#include <string>

namespace Edit {
class EditService;
}
namespace Event {
class EventService;
}
namespace System {
class IniFile;
}

namespace Component {

class StatusComponent {
public:
    // What the component asks of the main window.
    struct Seams {
        // Either text may be null (left unchanged).
        std::function<void(const std::string* left, const std::string* right)> setFooterText;
        std::function<std::string()> title;
        std::function<void(const std::string&)> setTitle;
    };
    struct Templates {
        std::string left;
        std::string right;
    };

    // "FooterLeft" and "FooterRight" of the section "Format"; an absent key gives an empty template.
    static Templates readTemplates(const System::IniFile& style);
    // The seams of the main window, which must exist.
    static Seams windowSeams();

    // Registers the scene, cursor-frame and object-change listeners with the edit service's event
    // service. The values stay empty until the first scene notification.
    StatusComponent(Edit::EditService& edit, Seams seams, Templates templates);
    ~StatusComponent();
    StatusComponent(const StatusComponent&) = delete;
    StatusComponent& operator=(const StatusComponent&) = delete;

    // The value of the variable of exactly that name; any other name logs a WARN line and gives "".
    std::string expandStatusVariable(const std::string& name) const;

    // The project and scene values from the current scene.
    void updateSceneTexts();
    // The time and frame values from the remembered cursor frame and scene length.
    void updateTimeTexts();
    void updateFooter();
    void updateWindowTitle();

    const std::string& footerLeft() const { return footerLeft_; }
    const std::string& footerRight() const { return footerRight_; }

private:
    // The cursor-frame and object-change test: the footer's time values change only when the
    // cursor or the scene's length did.
    void frameChanged(int frame);

    Edit::EditService& edit_;
    Event::EventService* events_;
    Seams seams_;
    int cursorFrame_ = 0;
    int lastFrame_ = 0;
    Templates templates_;
    std::string footerLeft_;
    std::string footerRight_;
    std::string currentTime_;
    std::string totalTime_;
    std::string currentFrame_;
    std::string totalFrame_;
    std::string projectName_;
    std::string sceneName_;
    std::string resolution_;
    std::string frameRate_;
    std::string samplingRate_;
    Window::ListenerGuard listeners_; // the listeners outlive us
};

// The file name of the project path (after the last "/"), extension included; empty when the
// path has none.
std::string projectFileName(const std::string& path);
// That name without the text from its last "." on; a name without a dot stays whole.
std::string projectBaseName(const std::string& path);

} // namespace Component
