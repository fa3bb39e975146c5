#pragma once
// The object setting panel: the focus object's effect chain as a stack of blocks under a header
// with the object's time gauge and an add-filter button. It follows the focus object, the cursor
// and object changes, owns the section state the numeric rows edit (section count, current
// section, nearest point), the "Setting" options and the effect clipboard of the block menu.
// The rows reach it through their block; what it asks of other subsystems is handed over when it
// is built. Main thread only.
#include "effect/effect_facts.h"
#include "effect/effect_kinds.h"
#include "foundation/config.h"
#include "foundation/main_ini.h"
#include "ui/settings/setting_header_gauge.h"
#include "ui/settings/setting_panel_seams.h"
#include "ui/settings/setting_rows.h"
#include "ui/window/button_control.h"
#include "ui/window/layout_control.h"
#include "ui/window/listener_guard.h"
#include "ui/window/scroll_bar_control.h"
#include "ui/window/text_control.h"
#include "ui/window/window_client.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Edit {
class EditService;
}

namespace Component {

class EffectSetting;
class SettingComponent;

// The media kind filters are added for: the head's menu kind, or the output's media kind behind a
// source whose menu kind is video and audio.
Effect::EffectMedia filterMediaKind(const Edit::Object& object);

// The section state of an object at a frame.
struct SectionState {
    int sectionCount = 0;
    int sectionIndex = 0;
    int pointIndex = 0;
};
SectionState computeSectionState(const Edit::Object& object, int frame, int sectionViewMode);

class SettingHeader : public Window::WindowControlRenderTarget {
public:
    SettingHeader(SettingComponent& window, Window::LayoutFrame& frame, int width, int height);
    ~SettingHeader() override;

    // The gauge takes the shown object; the add button follows whether there is one.
    void update();
    void procWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;
    void procMove() override;

    SettingComponent& window;
    std::unique_ptr<Control::SettingHeaderGaugeControl> gauge;
    std::unique_ptr<Control::LayoutControl> buttonHolder;
    std::unique_ptr<Control::IconButtonControl> addButton;
};

class SettingComponent : public Window::WindowClientRenderTarget {
public:
    static const DefaultLayout defaultLayout;

    // In the window service, which must exist. `facts` is what the panel's edits hand to the
    // effects they tell (the model's answers, and the placements of the render engine).
    SettingComponent(Edit::EditService& edit, const Effect::EffectFacts& facts, SettingPanelSeams seams = {});
    // In another host (tests).
    SettingComponent(Window::PanelHost& host, Edit::EditService& edit, const Effect::EffectFacts& facts,
                     SettingPanelSeams seams = {});
    ~SettingComponent() override;

    void setObject(const std::shared_ptr<Edit::Object>& shown);
    void refreshObject(const std::shared_ptr<Edit::Object>& changed);
    void updateFrame(int frame);
    void selectSectionAtFrame(int frame);
    void updateSection(int frame);
    void refreshControls();
    void rebuildBlocks();
    void layoutBlocks();
    void setScrollPosition(int position);
    void scrollTo(int position);
    // What an edit section's close asks of the panel.
    void resetSections() { sectionCount = 0; }
    void dropBlocks();
    void refreshInPlace();
    // Re-lays out and repaints after blocks changed their controls.
    void relayoutAndPaint();
    // The "オプション" submenu, then the panel's window items.
    void showOptionsMenu(Window::BaseMenu& menu);
    // Stores the slider dialog's answers when it ended with OK.
    bool runSliderSettingDialog();
    int scrollPosition() const { return position_; }
    int maximumScrollPosition() const;
    // The block whose main effect it is, or none.
    EffectSetting* findBlock(const Effect::EffectBase* effect) const;
    // The cursor frame of the current scene.
    int cursorFrame() const;

    void procDrag(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procWheel(int x, int y, int delta) override;
    void procPaint() override;
    void procMove() override;
    void procWindowMenu(Window::BaseMenu& menu) override;

    Edit::EditService& edit;
    const Effect::EffectFacts facts;
    SettingPanelSeams seams;
    // The row of each control kind its blocks build for their items.
    const SettingRows rows;
    int sectionIndex = 0;
    int pointIndex = 0;
    int sectionCount = 0;
    SettingOptions options;
    std::vector<std::shared_ptr<Effect::EffectBase>> clipboard;
    std::shared_ptr<Edit::Object> object;
    int totalHeight = 0;
    int headerHeight = 0;
    int dragStartPosition = 0;

    Window::LayoutFrame frame; // the header and the scroll bar
    Media::PixelRect blockViewport; // below the header, left of the scroll bar
    Window::LayoutFrame blockFrame; // the blocks, shifted by the scroll position
    std::unique_ptr<SettingHeader> header;
    std::vector<std::unique_ptr<EffectSetting>> blocks;
    std::unique_ptr<Control::ScrollBarControl> scrollBar;
    // The section listeners see the point index after a preview click changed it.
    int notifiedPoints = 0;

private:
    void build();
    // Opens a draw clipped to the blocks' part of the panel.
    void beginBlockView(Media::DrawAreaScope& scope);
    void rebuildAndPaint(bool notifyObjects);
    void paintBelowBlocks();
    int position_ = 0; // the bar keeps its own span inside its range
    Setting::MainIniReference mainIni_;
    System::Config config_{"Setting"}; // after the options it saves
    Window::ListenerGuard listeners_;
};

} // namespace Component
