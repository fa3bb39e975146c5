#pragma once
// The object list panel: for the current scene, one row per layer that holds an object at the
// cursor frame, filtered by five display options. A row shows the object's kind, its first
// effect's name, a switch for the object (or its filter) and, unless it is audio, a lock against
// editing in the preview. Rows are reused while their count stays, since the list follows every
// cursor step of playback. Main thread only.
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "ui/window/button_control.h"
#include "ui/window/icon_shape.h"
#include "ui/window/layout_control.h"
#include "ui/window/list_item_control.h"
#include "ui/window/listener_guard.h"
#include "ui/window/text_control.h"
#include "ui/window/window_client.h"

#include <memory>
#include <vector>

namespace Edit {
class EditService;
class Object;
class Scene;
} // namespace Edit

namespace Component {

class ObjectListComponent;

// The display options of the list, in the main ini section of the panel.
struct ObjectListOptions {
    int displayVideoObject = 1;
    int displayAudioObject = 1;
    int displayControlObject = 1;
    int displayFilterObject = 1;
    int displayMediaObject = 1;
};

// The objects at the scene's cursor frame, one per layer from layer 0 up to the last used one,
// that the options let through.
std::vector<std::shared_ptr<Edit::Object>> collectListedObjects(const Edit::Scene& scene,
                                                                const ObjectListOptions& options);

// The kind picture of a row, chosen from the object's first effect.
enum class ObjectIcon { Clipping, Film, Text, Speaker, Picture, Camera, Chain, Gear, Sparkles };
ObjectIcon objectIconOf(const Edit::Object& object);
const Window::IconShape& objectIconShape(ObjectIcon icon);

// The padlock button: closed while on, open while off.
class LockButtonControl : public Control::CheckButtonControl {
public:
    using CheckButtonControl::CheckButtonControl;
    void paintCheck() override;
};

class ObjectButtonControl : public Control::ButtonControl, public Control::ListItemBase {
public:
    ObjectButtonControl(ObjectListComponent& list, std::shared_ptr<Edit::Object> object);

    // A new object chooses the icon; the two buttons always follow the first effect's states.
    void setObject(std::shared_ptr<Edit::Object> shown);
    cairo_pattern_t* getBackgroundBrush() const;
    bool isSelected() const;

    void procKeyRelease() override;
    void procCaptureEnd() override;
    void procContextMenu(int x, int y) override;
    void procToolTip() override;
    void procPaint() override;

    ObjectListComponent& list;
    std::shared_ptr<Edit::Object> object;
    ObjectIcon icon = ObjectIcon::Gear;
    std::unique_ptr<Control::LayoutControl> buttons;
    std::unique_ptr<LockButtonControl> lock; // hidden for audio objects
    std::unique_ptr<Control::CheckButtonControl> enable;

private:
    // The effect's name laid out at the text width, made again only when either changes: rows
    // repaint at every cursor step of playback.
    PangoLayout* nameLayout(const std::string& text, int width);
    void click();
    // Selects the object with notification and, when that took, holds the Ctrl key for this row.
    void selectAndHoldCtrl(const std::shared_ptr<Edit::Object>& selected);

    Media::DrawObject<PangoLayout> nameLayout_;
    std::string nameText_;
    int nameWidth_ = -1;
};

class ObjectListComponent : public Window::WindowClientRenderTarget {
public:
    static const DefaultLayout defaultLayout;

    // In the window service, which must exist; registers the listeners.
    explicit ObjectListComponent(Edit::EditService& edit);
    // In another host (tests).
    ObjectListComponent(Window::PanelHost& host, Edit::EditService& edit);
    ~ObjectListComponent() override;

    void collectObjects();
    void updateList();
    int rowHeight() const;
    // Repaints the list; each row's buttons are painted once, by the list, after their row.
    void paintRows();
    bool paintingRows() const { return paintingRows_; }

    void procPaint() override;
    void procMove() override;
    void procContextMenu(int x, int y) override;
    void procWindowMenu(Window::BaseMenu& menu) override;

    Edit::EditService& edit;
    ObjectListOptions options;
    std::vector<std::shared_ptr<Edit::Object>> objects;
    Window::LayoutFrame frame;
    std::unique_ptr<Control::TitleHeaderControl> header;
    std::unique_ptr<Control::ListItemControl> list;

private:
    void build();
    Setting::MainIniReference mainIni_;
    System::Config config_{"Window.object.list"}; // after the options it saves
    Window::ListenerGuard listeners_; // the listeners outlive us
    bool paintingRows_ = false;
};

} // namespace Component
