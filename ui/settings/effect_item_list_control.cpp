/*
 * Builds the setting panel's rows that choose one thing: a list entry, a font, a file, a mask or a
 * scene. A click on a row's caption or value opens the list box, a menu or a file dialog, and the
 * choice comes back to the row's select or updateFile method, which changes the effect item inside
 * writeDiscrete. refreshValue goes the other way: it turns the item's state into text and
 * repaints. The list rows share EffectItemListControl, which asks them for choices() and
 * currentChoice(). The list box is shared between rows, so a row checks that it is the owner
 * before it acts on it.
 */
#include "ui/settings/effect_item_list_control.h"

#include "foundation/translate_service.h"
#include "model/edit_section.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/window/brush_set.h"
#include "ui/window/list_box.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_menu.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

namespace Component {
namespace {

constexpr std::size_t fileMenuPicture = 16; // the shared pictures' gear

// Item names are keys of the Effect table, so the caption is the translated name; no item gives an
// empty caption.
std::string listRowCaption(const Effect::EffectItem* item) {
    return item ? Translate::translate(Translate::Table::Effect, item->name) : std::string{};
}

std::string listRowMessage(const char* text) { return Translate::translate(Translate::Table::Message, text); }

// The openFile seam takes the place of the dialog when it is set. `path` goes in as the starting
// value and comes back as the choice; callers use it only after a true result.
bool openListRowFile(const SettingPanelSeams& seams, std::string& path, const System::FileFilter& filter) {
    if (seams.openFile) return seams.openFile(path, filter);
    return Dialog::showOpenFileDialog(path, filter);
}

// expandVariable works in place, so it gets a copy and the caller's path stays as it was.
std::string expandedRowPath(const std::string& path) {
    std::string copy = path;
    System::FileName::expandVariable(copy);
    return copy;
}

// Empty both for a number the project does not know and for a scene without a name; callers that
// must tell a removed scene from a blank one can't do so from this text.
std::string listRowSceneName(const Edit::EditService& edit, int number) {
    const auto scene = edit.project.findScene(number);
    return scene ? scene->name : std::string{};
}

// Below the pointer, moved down by the cursor's height, for `timeout` ms.
void showListRowTip(const std::string& text, int timeout) {
    // Without a display, a window service or a pointer device there is no position to show at, and
    // the tip is dropped silently. Otherwise a pointer at y = 500 with a cursor size of 24 puts
    // the tip at y = 524.
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !Window::WindowService::exists()) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    Window::ToolTips::show(x, y + static_cast<int>(gdk_display_get_default_cursor_size(display)), text, timeout);
}

} // namespace

// The text after the last slash: "/a/b.png" gives "b.png", "b.png" stays whole, and "/a/" gives an
// empty text.
std::string fileNamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A value without a label, such as one left from a list that has since changed, gives an empty
// text instead of reaching getSelectItemLabel.
std::string choiceLabel(const std::map<int, const std::string*>& labels, int value) {
    if (!labels.contains(value)) return {};
    return Effect::getSelectItemLabel(labels, value);
}

// The filter is built for the number of the scene on show, or for 0 when there is none. The result
// keeps the project's scene order, and its shared pointers keep the scenes alive while the caller
// fills a menu.
std::vector<std::shared_ptr<Edit::Scene>> choosableScenes(const Edit::EditService& edit) {
    const auto shown = edit.getCurrentScene();
    const auto choosable = Edit::sceneChoiceFilter(shown ? shown->number : 0);
    std::vector<std::shared_ptr<Edit::Scene>> scenes;
    for (const auto& scene : edit.project.getSceneList())
        if (choosable(scene)) scenes.push_back(scene);
    return scenes;
}

// --- the list rows' shared part ----------------------------------------------------------------

template <typename T>
EffectItemListControl<T>::EffectItemListControl(Window::WindowControl& parent,
                                                EffectItemBaseControl::EffectHandle* effect, Effect::EffectItem& item)
    : EffectItemControl<T>(parent, effect, item, EffectItemBaseControl::rowHeight()) {
    // Both base classes have an `item`, and this keeps them pointing at the same one. It is also
    // why the list rows write EffectItemControl::item in full: the bare name would be ambiguous.
    EffectItemSelectBase<T>::item = EffectItemControl<T>::item;
    valueWidget = std::make_unique<Control::TextButtonWheelControl>(*this->inner, this->headerWidth + this->marginWidth,
                                                                    0, 0, 0, 1);
    // A plain pointer to the same widget; valueWidget keeps the ownership.
    this->valueButton = valueWidget.get();
    valueWidget->clickHandler = [this](Control::ButtonControl&) { showList(); };
    // Only while this row's list is open: the panel scrolls otherwise.
    valueWidget->wheelAcceptance = [this](Control::TextButtonWheelControl&) {
        return Window::ListBox::isShown() && Window::ListBox::owner() == this;
    };
    valueWidget->wheelHandler = [this](Control::TextButtonWheelControl&, int delta) {
        // The same test as in wheelAcceptance, repeated so that the handler is right by itself; a
        // delta of 0 must stop here, as it would otherwise count as a step up.
        if (!Window::ListBox::isShown() || Window::ListBox::owner() != this || delta == 0) return;
        // One entry per event, whatever the size of delta: -3 moves one entry down the list, +3
        // one entry up.
        Window::ListBox::moveSelection(delta < 0 ? 1 : -1);
    };
}

// The list box's entries capture `this`, so an open list of this row has to go before the row
// does. Lists opened by other rows stay.
template <typename T>
EffectItemListControl<T>::~EffectItemListControl() {
    Window::ListBox::hideIfOwner(this);
    valueWidget.reset();
}

// Fills the list box from choices() and opens it at the value field. Every entry calls the derived
// row's select with its own value. A row without a list shows nothing.
template <typename T>
void EffectItemListControl<T>::showList() {
    const auto* labels = choices();
    if (!labels || !Window::WindowService::exists()) return;
    Window::ListBox::initialize();
    const int current = currentChoice();
    // setSelection gets a position, not a value. The map runs in ascending order of value, so with
    // labels for 0, 2 and 5 and a current value of 5 the index is 2. If the current value has no
    // label, no selection is set.
    int index = 0;
    for (const auto& [value, label] : *labels) {
        // The entry runs long after the loop has moved on, so it holds its own copy of the value.
        const int chosen = value;
        Window::ListBox::addItem(Translate::translate(Translate::Table::Effect, *label),
                                 [this, chosen] { this->select(chosen); });
        if (value == current) Window::ListBox::setSelection(index);
        ++index;
    }
    const auto& field = valueWidget->visibleRect;
    // `this` is registered as the owner; the wheel handlers and the destructor compare against it.
    Window::ListBox::show(field.x, field.y, valueWidget->controlRect.width, valueWidget->controlRect.height, this);
}

// The template's members are defined in this source file, so other files can link only against the
// types listed here. A list row for a further item type needs its own line.
template class EffectItemListControl<Effect::EffectItemSelect>;
template class EffectItemListControl<Effect::EffectItemFontSelect>;
template class EffectItemListControl<Effect::EffectItemComboFile>;
template class EffectItemListControl<Effect::EffectItemMaskSelect>;

// --- plain list ----------------------------------------------------------------------------------

EffectItemSelectControl::EffectItemSelectControl(Window::WindowControl& parent, EffectHandle* effect,
                                                 Effect::EffectItem& item)
    : EffectItemListControl(parent, effect, item) {
    caption = std::make_unique<Control::TextControl>(*inner, 0, 0, headerWidth, 0,
                                                     listRowCaption(EffectItemControl::item), 1);
    caption->backgroundBrush = Window::BrushSet::buttonBody;
    refreshValue();
}

EffectItemSelectControl::~EffectItemSelectControl() { caption.reset(); }

// A value that is not among the labels is replaced by the list's firstValue(), so the item can't
// be given an entry that the list does not have.
void EffectItemSelectControl::select(int value) {
    auto* chosen = EffectItemControl::item;
    if (!chosen || !chosen->list) return;
    const int stored = chosen->list->labels.contains(value) ? value : chosen->list->firstValue();
    // The callback captures locals by reference, so it must have run by the time this method
    // returns; it can't be kept for later.
    writeDiscrete([&](Edit::UpdateSection&) { chosen->value = stored; }, {}, true, true);
}

void EffectItemSelectControl::refreshValue() {
    const auto* shown = EffectItemControl::item;
    valueWidget->caption = shown && shown->list ? choiceLabel(shown->list->labels, shown->value) : std::string{};
    valueWidget->procPaint();
}

const std::map<int, const std::string*>* EffectItemSelectControl::choices() const {
    const auto* shown = EffectItemControl::item;
    return shown && shown->list ? &shown->list->labels : nullptr;
}

// The 0 for a missing item is only a filler: showList has already returned by then, because
// choices() gives null in the same case.
int EffectItemSelectControl::currentChoice() const {
    return EffectItemControl::item ? EffectItemControl::item->value : 0;
}

// --- font ----------------------------------------------------------------------------------------

EffectItemFontSelectControl::EffectItemFontSelectControl(Window::WindowControl& parent, EffectHandle* effect,
                                                         Effect::EffectItem& item)
    : EffectItemListControl(parent, effect, item) {
    caption = std::make_unique<Control::TextButtonControl>(*inner, 0, 0, headerWidth, 0, 1);
    caption->caption = listRowCaption(EffectItemControl::item);
    // The row has two ways to the same item: the caption opens the font menu, which works with
    // names, and the value opens the plain list, which works with numbers. Both end in select.
    caption->clickHandler = [this](Control::ButtonControl&) { showFontMenu(); };
    refreshValue();
}

EffectItemFontSelectControl::~EffectItemFontSelectControl() { caption.reset(); }

void EffectItemFontSelectControl::select(int value) {
    auto* chosen = EffectItemControl::item;
    if (!chosen || !chosen->list) return;
    const int stored = chosen->list->labels.contains(value) ? value : chosen->list->firstValue();
    writeDiscrete([&](Edit::UpdateSection&) { chosen->value = stored; }, {}, true, true);
}

void EffectItemFontSelectControl::refreshValue() {
    const auto* shown = EffectItemControl::item;
    valueWidget->caption = shown && shown->list ? choiceLabel(shown->list->labels, shown->value) : std::string{};
    valueWidget->procPaint();
}

const std::map<int, const std::string*>* EffectItemFontSelectControl::choices() const {
    const auto* shown = EffectItemControl::item;
    return shown && shown->list ? &shown->list->labels : nullptr;
}

int EffectItemFontSelectControl::currentChoice() const {
    return EffectItemControl::item ? EffectItemControl::item->value : 0;
}

// The label exactly as the list holds it, without translation, because the font menu is given the
// name itself. Empty if the stored value has no label.
std::string EffectItemFontSelectControl::currentFontName() const {
    const auto* shown = EffectItemControl::item;
    if (!shown || !shown->list) return {};
    const auto found = shown->list->labels.find(shown->value);
    return found == shown->list->labels.end() ? std::string{} : *found->second;
}

// Turns a name from the font menu into the list's number and leaves the writing to select. A name
// that the list lacks is ignored, so at() is only reached for one that exists.
void EffectItemFontSelectControl::chooseFont(const std::string& name) {
    const auto* shown = EffectItemControl::item;
    if (!shown || !shown->list || !shown->list->contains(name)) return;
    select(shown->list->at(name));
}

// The menu's content comes from the fontMenu seam; if that is not set, a click on the caption does
// nothing.
void EffectItemFontSelectControl::showFontMenu() {
    const auto& fill = this->seams().fontMenu;
    if (!fill || !EffectItemControl::item) return;
    Window::PopupMenu menu;
    fill(menu, currentFontName(), [this](const std::string& name) { chooseFont(name); });
    menu.show();
}

// --- combo file ----------------------------------------------------------------------------------

EffectItemComboFileControl::EffectItemComboFileControl(Window::WindowControl& parent, EffectHandle* effect,
                                                       Effect::EffectItem& item)
    : EffectItemListControl(parent, effect, item) {
    caption = std::make_unique<Control::TextButtonControl>(*inner, 0, 0, headerWidth, 0, 1);
    caption->caption = listRowCaption(EffectItemControl::item);
    caption->clickHandler = [this](Control::ButtonControl&) {
        const auto* shown = EffectItemControl::item;
        if (!shown) return;
        // The dialog works on a copy, so cancelling leaves the item's path untouched.
        std::string path = shown->path;
        if (openListRowFile(this->seams(), path, shown->filter ? *shown->filter : System::FileFilter{}))
            updateFile(path);
    };
    refreshValue();
}

EffectItemComboFileControl::~EffectItemComboFileControl() { caption.reset(); }

void EffectItemComboFileControl::select(int value) {
    auto* chosen = EffectItemControl::item;
    if (!chosen) return;
    writeDiscrete([&](Edit::UpdateSection&) { chosen->selectEntry(value); }, {}, true, true);
}

// Switches the row from a list entry to a file. The key of -1 is what makes shownText read the
// path, so path and key have to change together.
void EffectItemComboFileControl::updateFile(const std::string& path) {
    auto* chosen = EffectItemControl::item;
    if (!chosen) return;
    writeDiscrete(
        [&](Edit::UpdateSection&) {
            if (path.empty()) return; // recorded and announced all the same
            chosen->path = expandedRowPath(path);
            chosen->key = -1;
        },
        {}, true, true);
}

// The sign of the key decides: with -1 and "/a/b.png" the row shows "b.png", while a key of 2
// shows the label of entry 2 and ignores the path.
std::string EffectItemComboFileControl::shownText() const {
    const auto* shown = EffectItemControl::item;
    if (!shown) return {};
    if (shown->key < 0) return fileNamePart(shown->path);
    return shown->list ? choiceLabel(shown->list->labels, shown->key) : std::string{};
}

void EffectItemComboFileControl::refreshValue() {
    valueWidget->caption = shownText();
    valueWidget->procPaint();
}

const std::map<int, const std::string*>* EffectItemComboFileControl::choices() const {
    const auto* shown = EffectItemControl::item;
    return shown && shown->list ? &shown->list->labels : nullptr;
}

int EffectItemComboFileControl::currentChoice() const {
    return EffectItemControl::item ? EffectItemControl::item->key : 0;
}

// --- mask ----------------------------------------------------------------------------------------

EffectItemMaskSelectControl::EffectItemMaskSelectControl(Window::WindowControl& parent, EffectHandle* effect,
                                                         Effect::EffectItem& item)
    : EffectItemListControl(parent, effect, item) {
    caption = std::make_unique<Control::TextButtonControl>(*inner, 0, 0, headerWidth, 0, 1);
    caption->caption = listRowCaption(EffectItemControl::item);
    caption->clickHandler = [this](Control::ButtonControl&) { showMenu(); };
    // There is no update section while the row is being built, so this only brings the linked
    // check item in line with the stored scene and requests no rebuild.
    updateLinkedVisibility(nullptr);
    refreshValue();
}

EffectItemMaskSelectControl::~EffectItemMaskSelectControl() { caption.reset(); }

// The linked check item is visible only while a scene is the mask. It reads the scene number, so
// it has to run after the item has been changed.
void EffectItemMaskSelectControl::updateLinkedVisibility(Edit::UpdateSection* section) {
    const auto* shown = EffectItemControl::item;
    if (!shown || !shown->fitScene) return;
    // The item holds its link as a pointer to const, and the cast is needed to set `visible`. It
    // is valid only while the linked item is not itself a const object.
    auto* linked = const_cast<Effect::EffectItemCheck*>(shown->fitScene);
    const bool wanted = shown->scene >= 0;
    // Going from scene 2 to scene 3 ends here, as the check item stays visible. Going from no
    // scene (-1) to scene 2 passes on and requests the rebuild and the window updates below.
    if (linked->visible == wanted) return;
    if (section) {
        section->rebuildSetting = true;
        section->updateTimeWindow = true;
        section->updateColorWindow = true;
        section->updateTextWindow = true;
    }
    linked->visible = wanted;
}

// The section's close may rebuild the blocks and with them this row: the row is refreshed inside
// the write and never touched after it.
void EffectItemMaskSelectControl::select(int value) {
    auto* chosen = EffectItemControl::item;
    if (!chosen) return;
    writeDiscrete([&](Edit::UpdateSection& section) {
        chosen->selectFigure(value);
        updateLinkedVisibility(&section);
        refreshValue();
    });
}

// Follows the same order as select, for the same reason: change the item, then the linked
// visibility, then the text, all before the section closes.
void EffectItemMaskSelectControl::selectScene(int number) {
    auto* chosen = EffectItemControl::item;
    if (!chosen) return;
    writeDiscrete([&](Edit::UpdateSection& section) {
        chosen->selectScene(number);
        updateLinkedVisibility(&section);
        refreshValue();
    });
}

void EffectItemMaskSelectControl::updateFile(const std::string& path) {
    auto* chosen = EffectItemControl::item;
    if (!chosen) return;
    writeDiscrete([&](Edit::UpdateSection& section) {
        // An empty path leaves the item as it is, though the write still takes place. Otherwise
        // figure and scene must both become -1, since shownText and updateLinkedVisibility would
        // go on treating the mask as a figure or a scene.
        if (!path.empty()) {
            chosen->path = expandedRowPath(path);
            chosen->figure = -1;
            chosen->scene = -1;
        }
        updateLinkedVisibility(&section);
        refreshValue();
    });
}

// A scene number of 0 or more wins over the figure, and the path counts only if both are negative.
// Figure 2 with scene -1 shows the label of figure 2; with scene 3 the same figure is ignored and
// the scene's name is shown.
std::string EffectItemMaskSelectControl::shownText() const {
    const auto* shown = EffectItemControl::item;
    if (!shown) return {};
    if (shown->figure < 0 && shown->scene < 0) return fileNamePart(shown->path);
    if (shown->scene < 0) return shown->figures ? choiceLabel(shown->figures->labels, shown->figure) : std::string{};
    return listRowSceneName(edit(), shown->scene);
}

void EffectItemMaskSelectControl::refreshValue() {
    valueWidget->caption = shownText();
    valueWidget->procPaint();
}

const std::map<int, const std::string*>* EffectItemMaskSelectControl::choices() const {
    const auto* shown = EffectItemControl::item;
    return shown && shown->figures ? &shown->figures->labels : nullptr;
}

// After a file has been chosen this is -1, so the list opens without a selection unless a label is
// stored under -1.
int EffectItemMaskSelectControl::currentChoice() const {
    return EffectItemControl::item ? EffectItemControl::item->figure : 0;
}

// The image filter is asked for at each click; without that seam the dialog gets an empty filter.
void EffectItemMaskSelectControl::chooseFile() {
    const auto* shown = EffectItemControl::item;
    if (!shown) return;
    std::string path = shown->path;
    const auto& filter = this->seams().imageFilter;
    if (openListRowFile(this->seams(), path, filter ? filter() : System::FileFilter{})) updateFile(path);
}

// Offers only files and scenes; the figures are in the list box that the value field opens. With
// no scene to choose, the separator is left out as well.
void EffectItemMaskSelectControl::fillMenu(Window::BaseMenu& menu) {
    menu.insertItem(listRowMessage("ファイルから選択"), [this] { chooseFile(); });
    const auto scenes = choosableScenes(edit());
    if (scenes.empty()) return;
    menu.insertSeparator();
    const int current = EffectItemControl::item ? EffectItemControl::item->scene : -1;
    for (const auto& scene : scenes) {
        // The entry keeps the number and not the scene, because the scene list is gone by the time
        // the menu is used.
        const int number = scene->number;
        const auto ref = menu.insertItem(scene->name, [this, number] { selectScene(number); });
        menu.setRadioItem(ref);
        if (number == current) Window::checkMenuItem(ref, true);
    }
}

void EffectItemMaskSelectControl::showMenu() {
    if (!EffectItemControl::item) return;
    Window::PopupMenu menu;
    fillMenu(menu);
    menu.show();
}

// --- select button -------------------------------------------------------------------------------

EffectItemSelectButtonControl::EffectItemSelectButtonControl(Window::WindowControl& parent, EffectHandle* effect,
                                                             Effect::EffectItem& item)
    : EffectItemControl(parent, effect, item, rowHeight()) {
    // Has to come before the placement below, which reads layoutStart: a left of 0 keeps the
    // margin, a left of 50 drops it.
    if (this->item) {
        layoutStart = this->item->left;
        layoutEnd = this->item->right;
    }
    // A button that continues a line has no left margin of its own.
    inner->placement = {layoutStart > 0 ? 0 : marginWidth, 0, -marginWidth, -2};
    button = std::make_unique<Control::TextButtonControl>(*inner, 0, 0, 0, 0, 0);
    button->clickHandler = [this](Control::ButtonControl&) {
        if (!this->item) return;
        Window::PopupMenu menu;
        fillMenu(menu);
        menu.show();
    };
    refreshValue();
}

EffectItemSelectButtonControl::~EffectItemSelectButtonControl() { button.reset(); }

// Reached from the entries of fillMenu. An unknown value falls back to firstValue(), as in the
// list rows.
void EffectItemSelectButtonControl::select(int value) {
    if (!item || !item->list) return;
    const int stored = item->list->labels.contains(value) ? value : item->list->firstValue();
    writeDiscrete([&](Edit::UpdateSection&) { item->value = stored; }, {}, false, true);
}

// One radio entry per label in ascending order of value, with the stored value checked. A stored
// value without a label leaves all entries unchecked.
void EffectItemSelectButtonControl::fillMenu(Window::BaseMenu& menu) {
    if (!item || !item->list) return;
    for (const auto& [value, label] : item->list->labels) {
        const int chosen = value;
        const auto ref =
            menu.insertItem(Translate::translate(Translate::Table::Effect, *label), [this, chosen] { select(chosen); });
        menu.setRadioItem(ref);
        if (value == item->value) Window::checkMenuItem(ref, true);
    }
}

void EffectItemSelectButtonControl::refreshValue() {
    button->caption = item && item->list ? choiceLabel(item->list->labels, item->value) : std::string{};
    button->procPaint();
}

// --- file ----------------------------------------------------------------------------------------

EffectItemFileControl::EffectItemFileControl(Window::WindowControl& parent, EffectHandle* effect,
                                             Effect::EffectItem& item)
    : EffectItemControl(parent, effect, item, rowHeight()) {
    caption = std::make_unique<Control::TextIconButtonControl>(*inner, headerWidth, listRowCaption(this->item));
    caption->clickHandler = [this](Control::ButtonControl&) { chooseFile(); };
    value = std::make_unique<Control::TextControl>(*inner, headerWidth + marginWidth, 0, 0, 0, "", 0);
    refreshValue();
}

EffectItemFileControl::~EffectItemFileControl() {
    value.reset();
    caption.reset();
}

// Cancelling normally changes nothing. With clearOnCancel it writes an empty path, so for such
// items the cancelled dialog is the way to remove the file.
void EffectItemFileControl::chooseFile() {
    if (!item) return;
    std::string path = item->path;
    if (openListRowFile(seams(), path, item->filter ? *item->filter : System::FileFilter{}))
        updateFile(path);
    else if (item->clearOnCancel)
        updateFile({});
}

// Unlike in the combo and mask rows, an empty path is not skipped here: it is how chooseFile
// clears the item.
void EffectItemFileControl::updateFile(const std::string& path) {
    if (!item) return;
    writeDiscrete([&](Edit::UpdateSection&) { item->path = expandedRowPath(path); }, {}, true, true);
}

// Falls through in order: the file's name, then the item's own text for an empty path, then the
// general "not selected" message.
std::string EffectItemFileControl::shownText() const {
    if (!item) return {};
    if (!item->path.empty()) return fileNamePart(item->path);
    if (item->emptyText) return Translate::translate(Translate::Table::Effect, item->emptyText);
    return listRowMessage("未選択");
}

void EffectItemFileControl::refreshValue() {
    value->text = shownText();
    value->procPaint();
}

void EffectItemFileControl::setFileMenu(Effect::SettingFileMenu menu) {
    fileMenu = std::move(menu);
    // Reads from the member, since `menu` has been moved from on the line above.
    caption->iconToolTipText = Translate::translate(Translate::Table::Message, fileMenu.caption);
    // The bitmaps belong to the window service, so without one the icon is set to null and the
    // click handler is still installed.
    caption->setIconBitmap(Window::WindowService::exists() ? Window::WindowService::get().bitmaps()[fileMenuPicture]
                                                           : nullptr);
    caption->iconClickHandler = [this](Control::ButtonControl&) { showFileMenu(); };
}

void EffectItemFileControl::fillFileMenu(Window::BaseMenu& menu) {
    if (!fileMenu.build) return;
    // Built anew for each opening, so the checks and the enabled state are those of the moment the
    // menu is shown.
    const auto submenus = fileMenu.build();
    for (std::size_t i = 0; i < submenus.size(); ++i) {
        const auto& content = submenus[i];
        Window::BaseMenu folder(menu, content.caption);
        for (std::size_t j = 0; j < content.entries.size(); ++j) {
            // An entry is known only by its two positions: the first entry of the second folder
            // calls choose with 1 and 0. choose therefore has to count in the same order in which
            // build returned them.
            const int submenu = static_cast<int>(i);
            const int entry = static_cast<int>(j);
            const auto ref = folder.insertItem(content.entries[j].text, [this, submenu, entry] {
                if (fileMenu.choose) fileMenu.choose(panelObject(), submenu, entry);
            });
            folder.setRadioItem(ref);
            if (content.entries[j].checked) Window::checkMenuItem(ref, true);
        }
        if (!content.enabled) Window::enableSubMenu(folder, false);
    }
}

void EffectItemFileControl::showFileMenu() {
    if (!fileMenu.build) return;
    Window::PopupMenu menu;
    fillFileMenu(menu);
    menu.show();
}

// Does nothing if the item has no row in this block or a row of another kind, as the cast then
// gives null. A menu with an `offered` test is installed only if that accepts the block's object;
// one without the test is always installed.
void installFileMenu(EffectSetting& block, const Effect::EffectItem& item, Effect::SettingFileMenu menu) {
    auto* row = dynamic_cast<EffectItemFileControl*>(block.findItemControl(&item));
    if (!row) return;
    if (menu.offered && !menu.offered(block.window.object.get())) return;
    row->setFileMenu(std::move(menu));
}

// --- scene ---------------------------------------------------------------------------------------

EffectItemSceneControl::EffectItemSceneControl(Window::WindowControl& parent, EffectHandle* effect,
                                               Effect::EffectItem& item)
    : EffectItemControl(parent, effect, item, rowHeight()) {
    caption = std::make_unique<Control::TextButtonControl>(*inner, 0, 0, headerWidth, 0, 1);
    caption->caption = listRowCaption(this->item);
    caption->clickHandler = [this](Control::ButtonControl&) { showMenu(); };
    value = std::make_unique<Control::TextControl>(*inner, headerWidth + marginWidth, 0, 0, 0, "", 0);
    refreshValue();
}

EffectItemSceneControl::~EffectItemSceneControl() {
    value.reset();
    caption.reset();
}

void EffectItemSceneControl::select(int number) {
    if (!item) return;
    writeDiscrete([&](Edit::UpdateSection&) { item->value = number; }, {}, true, true);
}

// 0 stands for no scene. For any other number the scene's name is shown, or the display name made
// from the number if the scene is gone or has no name, so a set value does not look empty.
std::string EffectItemSceneControl::shownText() const {
    if (!item) return {};
    if (item->value == 0) return listRowMessage("未選択");
    const std::string name = listRowSceneName(edit(), item->value);
    return name.empty() ? Edit::sceneDisplayName(item->value) : name;
}

void EffectItemSceneControl::refreshValue() {
    value->text = shownText();
    value->procPaint();
}

void EffectItemSceneControl::showMenu() {
    if (!item) return;
    const auto scenes = choosableScenes(edit());
    if (scenes.empty()) {
        // An empty menu would give no reaction to the click, so a tip at the pointer tells for
        // three seconds that scenes appear here once they are added.
        showListRowTip(listRowMessage("シーンを追加すると表示されます"), 3000);
        return;
    }
    Window::PopupMenu menu;
    for (const auto& scene : scenes) {
        // Copied for the entry, which then does not depend on the scene or on this loop.
        const int number = scene->number;
        const auto ref = menu.insertItem(scene->name, [this, number] { select(number); });
        menu.setRadioItem(ref);
        if (number == item->value) Window::checkMenuItem(ref, true);
    }
    menu.show();
}

} // namespace Component
