/*
 * Shows a folder's entries as a table with a header, a plain list or a grid of icons, and turns
 * mouse input into selection, sorting, column resizing and file drags. Painting and hit testing
 * share the same geometry helpers and the pixel offset scrollY_, so a change to a cell's size must
 * reach both. Whatever changes the listing, the view mode or the size has to go through
 * updateScroll before the next paint. A press is remembered in press_ until the button comes up or
 * the capture ends, and dragging and releasing act on that record.
 */
#include "ui/window/explorer_control.h"

#include "foundation/setting_service.h"
#include "foundation/translate_service.h"
#include "ui/window/brush_set.h"
#include "ui/window/edit_control.h"
#include "ui/window/virtual_keys.h"
#include "ui/window/window_mouse_service.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace Control {
namespace {

constexpr int cellPadding = 4;

// Null while no window service runs; the fallback drawing in paintIcon tests for that.
cairo_pattern_t* brushAt(std::size_t index) {
    return Window::WindowService::exists() ? Window::WindowService::get().brushes()[index] : nullptr;
}

// The pictures of the content types' themed icons, by type and size; none without a display.
cairo_surface_t* themedIcon(const std::string& contentType, int size) {
    // The map owns the surfaces for the life of the process, so callers must not destroy what they
    // get. A null result is stored as well, so a type and size without a picture is looked up only
    // once.
    static std::map<std::pair<std::string, int>, cairo_surface_t*> pictures;
    const auto key = std::make_pair(contentType, size);
    if (const auto found = pictures.find(key); found != pictures.end()) return found->second;
    cairo_surface_t* picture = nullptr;
    if (gdk_screen_get_default()) {
        GIcon* icon = g_content_type_get_icon(contentType.c_str());
        GtkIconInfo* info =
            icon ? gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon, size, GTK_ICON_LOOKUP_FORCE_SIZE)
                 : nullptr;
        // The theme may have nothing for this content type; a generic folder or text picture then
        // stands in.
        if (!info) {
            const char* fallback = contentType == "inode/directory" ? "folder" : "text-x-generic";
            info = gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(), fallback, size, GTK_ICON_LOOKUP_FORCE_SIZE);
        }
        if (info) {
            if (GdkPixbuf* pixbuf = gtk_icon_info_load_icon(info, nullptr)) {
                picture = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
                g_object_unref(pixbuf);
            }
            g_object_unref(info);
        }
        if (icon) g_object_unref(icon);
    }
    pictures.emplace(key, picture);
    return picture;
}

} // namespace

ExplorerControl::ExplorerControl(Window::WindowControl& parent, int x, int y, int width, int height)
    : WindowControlRenderTarget(parent, x, y, width, height) {
    construct();
}

ExplorerControl::ExplorerControl(Window::LayoutFrame& frame, int x, int y, int width, int height)
    : WindowControlRenderTarget(frame, x, y, width, height) {
    construct();
}

void ExplorerControl::construct() {
    // No menu of its own: a right click reaches the owning panel's.
    contextMenuTarget = false;
    wheelTarget = true;
    // A style size of zero or less falls back to 16 pixels.
    const int barWidth = Setting::Style::scrollBarSize > 0 ? Setting::Style::scrollBarSize : 16;
    scrollBar = std::make_unique<ScrollBarControl>(*this, -barWidth, 0, barWidth, 0);
    scrollBar->setShown(false);
    // The position from the bar is taken unchecked; updateScroll brings it into range before the
    // paint uses it.
    scrollBar->changeHandler = [this](ScrollBarControl&, int first) {
        scrollY_ = first;
        updateScroll();
        procPaint();
    };
}

void ExplorerControl::navigated() {
    scrollY_ = 0;
    if (navigationHandler) {
        // The handler may close the panel, and the control with it.
        const NavigationHandler handler = navigationHandler;
        // Has to stay the last statement, since no member may be touched once the control is gone.
        // Calling the copy keeps the callable alive even if the member it came from is destroyed
        // during the call.
        handler(*this);
    }
}

// A shorter listing can leave the old offset beyond its end, so the offset is clamped before
// anything is drawn.
void ExplorerControl::listingChanged() {
    updateScroll();
    procPaint();
}

// Opens the starting folder once, on the first procMove that finds the control visible and with an
// area. The flag is set before browsing, so a nested call returns at once.
void ExplorerControl::initialize() {
    if (initialised) return;
    initialised = true;
    browseToPath(settings.folderPath);
}

// --- geometry ---------------------------------------------------------------------------------

int ExplorerControl::rowHeight() const {
    Resource::TextFormat& format = controlTextFormat(0);
    // The taller of icon and text line, plus 4 pixels. With an icon of 16 and a line of 17.2, the
    // line rounds up to 18 and the row is 22 high.
    return std::max(smallIconSize, static_cast<int>(std::ceil(format.getHeight()))) + 4;
}

// Zero outside the details view, which lets scrolling, hit testing and painting use one
// calculation for all modes.
int ExplorerControl::headerHeight() const { return viewMode == ViewMode::Details ? rowHeight() + 2 : 0; }

// How many cells fit beside the scroll bar. With icons of 48 a cell is 48 + 8 + 16 = 72 wide, so a
// width of 300 less a bar of 16 holds 3, and 4 once the bar is hidden. The minimum of one keeps
// contentHeight from dividing by zero in a very narrow control.
int ExplorerControl::iconColumns() const {
    const int cell = iconSize + 2 * cellPadding + 16;
    const int width = controlRect.width - (scrollBar->visible ? scrollBar->controlRect.width : 0);
    return std::max(1, width / cell);
}

int ExplorerControl::contentHeight() const {
    const int count = static_cast<int>(entries.size());
    if (viewMode != ViewMode::Icons) return count * rowHeight();
    const int perRow = iconColumns();
    // Rounds up to whole rows: 10 entries at 3 to a row give (10 + 2) / 3 = 4 rows, the last with
    // a single entry.
    return (count + perRow - 1) / perRow * (iconSize + 2 * cellPadding + rowHeight());
}

// Brings the offset and the scroll bar into line with the current entries, view mode and size. The
// offset is limited so that the last row can reach the bottom edge but not pass it: content of
// 1000 in a view of 300 allows 0 to 700, and an offset of 900 becomes 700. Content shorter than
// the view allows only 0.
void ExplorerControl::updateScroll() {
    const int view = std::max(controlRect.height - headerHeight(), 0);
    const int content = contentHeight();
    scrollY_ = std::clamp(scrollY_, 0, std::max(content - view, 0));
    // No bar either when the header leaves no height for rows.
    const bool shown = content > view && view > 0;
    if (shown != scrollBar->visible) {
        scrollBar->setShown(shown);
    }
    // The bar begins under the header, whose height depends on the view mode, so the placement is
    // renewed here before updatePosition is called.
    scrollBar->placement = {-scrollBar->placement.width, headerHeight(), scrollBar->placement.width, 0};
    scrollBar->updatePosition();
    scrollBar->procMove();
    scrollBar->minimum = 0;
    // The bar counts in pixels of content, and setPosition below receives both ends of the visible
    // part: offset 200 in a view of 300 gives 200 and 500.
    scrollBar->maximum = content;
    // Three rows of the current mode, in the icon view three rows of cells.
    scrollBar->step = 3 * (viewMode == ViewMode::Icons ? iconSize + 2 * cellPadding + rowHeight() : rowHeight());
    scrollBar->setPosition(scrollY_, scrollY_ + view);
}

// The index of the entry at a point of the control, or -1 over the header, outside the control or
// past the last entry. With rows of 22, no header and an offset of 50, y = 10 is content position
// 60 and gives entry 2. In the details and list views a row answers over its whole width, not only
// under its text.
int ExplorerControl::entryAt(int x, int y) const {
    const int top = headerHeight();
    if (y < top || x < 0 || x >= controlRect.width || y >= controlRect.height) return -1;
    const int inView = y - top + scrollY_;
    int index = -1;
    if (viewMode == ViewMode::Icons) {
        const int cellWidth = iconSize + 2 * cellPadding + 16;
        const int cellHeight = iconSize + 2 * cellPadding + rowHeight();
        const int column = x / cellWidth;
        // The strip right of the last full cell belongs to no entry. Without this test a point
        // there would yield the first entry of the next row: with 3 columns of 72, x = 230 gives
        // column 3.
        if (column >= iconColumns()) return -1;
        index = inView / cellHeight * iconColumns() + column;
    } else {
        index = inView / rowHeight();
    }
    return index >= 0 && index < static_cast<int>(entries.size()) ? index : -1;
}

// The column whose right edge lies within 3 pixels of x, or -1. With widths of 200 and 80, x from
// 197 to 203 answers 0 and from 277 to 283 answers 1. Where two edges are both that close, the
// left one wins. These points also lie inside a column, so callers must ask here before columnAt.
int ExplorerControl::columnEdgeAt(int x, int y) const {
    if (viewMode != ViewMode::Details || y < 0 || y >= headerHeight()) return -1;
    int right = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        right += columns[i].width;
        if (std::abs(x - right) <= 3) return static_cast<int>(i);
    }
    return -1;
}

int ExplorerControl::columnAt(int x, int y) const {
    if (viewMode != ViewMode::Details || y < 0 || y >= headerHeight()) return -1;
    int left = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (x >= left && x < left + columns[i].width) return static_cast<int>(i);
        left += columns[i].width;
    }
    return -1;
}

void ExplorerControl::clickColumn(std::size_t column) {
    sortByColumn(column);
    procPaint();
}

// --- input ------------------------------------------------------------------------------------

void ExplorerControl::procMove() {
    // Hidden or empty: nothing is drawn or hit, and the folder and its list stay.
    if (!visible || controlRect.width <= 0 || controlRect.height <= 0) return;
    initialize();
    updateScroll();
}

// Shows the resize pointer over exactly the points where procLeftDown would grab a column edge.
void ExplorerControl::procHover(int x, int y) {
    if (!service) return;
    service->currentCursor = columnEdgeAt(x, y) >= 0 ? &Window::MouseCursor::sizeWestEast : &Window::MouseCursor::arrow;
}

// The modifier keys are read at the time of the call; without a service the click counts as a
// plain one.
void ExplorerControl::selectAt(int index) {
    const bool ctrl = service && service->platform().isKeyDown(Key::control);
    const bool shift = service && service->platform().isKeyDown(Key::shift);
    select(index, ctrl, shift);
}

// Tests the targets in a fixed order: column edge, header, empty space, then entry. Clearing
// press_ first means that a branch returning without setting it leaves nothing for procDrag or
// procLeftUp to act on.
void ExplorerControl::procLeftDown(int x, int y) {
    press_ = {};
    if (const int edge = columnEdgeAt(x, y); edge >= 0) {
        // Keeps the width at the press, because procDrag adds the whole distance from there.
        press_ = {Press::Kind::ColumnEdge, edge, columns[edge].width, false};
        if (service) service->beginDrag(x, y, &Window::MouseCursor::sizeWestEast);
        return;
    }
    if (const int column = columnAt(x, y); column >= 0) {
        // Like a button: the click acts on the press.
        clickColumn(static_cast<std::size_t>(column));
        return;
    }
    const int index = entryAt(x, y);
    if (index < 0) {
        clearSelection();
        procPaint();
        return;
    }
    // Leaves press_ empty, so the release after the double click cannot select a row of the folder
    // just opened. A double click on a file goes on as an ordinary press.
    if (service && service->isDoubleClick() && entries[index].folder) {
        browseToPath(entryPath(entries[index]));
        return;
    }
    const bool modifier =
        service && (service->platform().isKeyDown(Key::control) || service->platform().isKeyDown(Key::shift));
    // A press on a selected row may start a drag of the whole selection; the click alone selects
    // only that row when the button comes up.
    if (!entries[index].selected || modifier) selectAt(index);
    press_ = {Press::Kind::Row, index, 0, false};
    pressed = true;
    if (service) service->beginDrag(x, y, &Window::MouseCursor::arrow);
    procPaint();
}

void ExplorerControl::procDrag(int dx, int dy) {
    if (press_.kind == Press::Kind::ColumnEdge) {
        // Worked out from the width at the press and not from the current one: 120 dragged by -30
        // gives 90, within the limits. After running into a limit, the edge therefore meets the
        // pointer again on the way back.
        columns[press_.index].width = std::clamp(press_.startWidth + dx, minimumColumnWidth, maximumColumnWidth);
        procPaint();
        return;
    }
    if (press_.kind != Press::Kind::Row || press_.dragging || !service) return;
    // Small movements still count as a click. With a drag width and height of 4, an offset of (4,
    // 3) does nothing and (5, 0) starts the drag.
    if (std::abs(dx) <= service->metrics.dragWidth && std::abs(dy) <= service->metrics.dragHeight) return;
    // Set before the drag starts, so that one press starts at most one and the release leaves the
    // selection as it is.
    press_.dragging = true;
    startFileDrag(dx, dy);
}

void ExplorerControl::procLeftUp(int, int) {
    // Takes the record out and clears it in one step, so nothing called below still sees a press
    // in progress.
    const Press press = std::exchange(press_, {});
    pressed = false;
    // The listing may have become shorter between press and release, so the index is checked
    // again.
    if (press.kind == Press::Kind::Row && !press.dragging && press.index < static_cast<int>(entries.size())) {
        const bool modifier =
            service && (service->platform().isKeyDown(Key::control) || service->platform().isKeyDown(Key::shift));
        // With a modifier held, the press has already changed the selection; selecting again here
        // would apply the same click twice.
        if (!modifier) selectAt(press.index);
        procPaint();
    }
}

void ExplorerControl::procCaptureEnd() {
    // Also when GTK's drag took the pointer: that ends the row drag.
    press_ = {};
    pressed = false;
}

void ExplorerControl::procWheel(int x, int y, int delta) {
    if (service && service->platform().isKeyDown(Key::control)) {
        // One step for each wheel event, whatever the size of delta. Row height and header may
        // differ in the new view, hence updateScroll before the paint.
        stepView(delta > 0 ? 1 : -1);
        updateScroll();
        procPaint();
        return;
    }
    if (scrollBar->visible) scrollBar->procWheel(x, y, delta);
}

namespace {

// What one outgoing drag needs until it ends: the URIs as they were selected at its start, and the
// ids of the two handlers to disconnect. Allocated by startFileDrag and deleted by dragEnd.
struct DragData {
    std::string uris;
    gulong getHandler = 0;
    gulong endHandler = 0;
};

// Runs when the receiver asks for the data. The list is split into a null-terminated array, which
// GTK copies into the selection, so the array is freed here.
void dragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
    const auto& drag = *static_cast<DragData*>(data);
    gchar** uris = g_uri_list_extract_uris(drag.uris.c_str());
    gtk_selection_data_set_uris(selection, uris);
    g_strfreev(uris);
}

// Both handlers sit on the drawing area that every drag uses. Left connected, they would run again
// during the next drag, with a pointer to deleted data.
void dragEnd(GtkWidget* widget, GdkDragContext*, gpointer data) {
    auto* drag = static_cast<DragData*>(data);
    g_signal_handler_disconnect(widget, drag->getHandler);
    g_signal_handler_disconnect(widget, drag->endHandler);
    delete drag;
}

} // namespace

void ExplorerControl::startFileDrag(int dx, int dy) {
    const std::string uris = selectedUriList();
    // An empty selection starts no drag.
    if (uris.empty() || !Window::WindowService::exists()) return;
    GtkWidget* area = Window::WindowService::get().drawingArea();
    if (!area) return;
    auto* drag = new DragData{uris};
    // Connected before the drag begins, so that they are in place for whatever signal it raises
    // first.
    drag->getHandler = g_signal_connect(area, "drag-data-get", G_CALLBACK(dragDataGet), drag);
    drag->endHandler = g_signal_connect(area, "drag-end", G_CALLBACK(dragEnd), drag);
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    const int x = service ? service->lastMoveX() : controlRect.x + dx;
    const int y = service ? service->lastMoveY() : controlRect.y + dy;
    // Offers copying only, never a move, and names button 1 as the one that holds the drag.
    GdkDragContext* context = gtk_drag_begin_with_coordinates(area, targets, GDK_ACTION_COPY, 1, nullptr, x, y);
    // The drag holds its own reference to the target list; this one was the creator's.
    gtk_target_list_unref(targets);
    // Without a context no "drag-end" will follow, so the handlers and the data are released by
    // calling it directly.
    if (!context) dragEnd(area, nullptr, drag);
}

// --- painting ---------------------------------------------------------------------------------

void ExplorerControl::paintIcon(const Entry& entry, int x, int y, int size) {
    cairo_t* cr = context();
    if (cairo_surface_t* picture = themedIcon(entry.contentType, size)) {
        const int width = cairo_image_surface_get_width(picture);
        const int height = cairo_image_surface_get_height(picture);
        cairo_save(cr);
        // Moving before scaling puts the picture's corner at the icon's place and keeps the offset
        // itself unscaled. The origin is added because cairo is called directly here, whereas
        // fillRectangle takes coordinates without it.
        cairo_translate(cr, originX_ + x, originY_ + y);
        // A picture of another size is stretched to the square asked for: one of 32 drawn at 16 is
        // scaled by 0.5.
        if (width > 0 && height > 0 && (width != size || height != size))
            cairo_scale(cr, static_cast<double>(size) / width, static_cast<double>(size) / height);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        return;
    }
    // Without a theme: a folder's tab or a sheet.
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    if (!ink) return;
    cairo_save(cr);
    cairo_set_source(cr, ink);
    cairo_set_line_width(cr, 1);
    // A folder becomes a wide box and anything else a tall one: at size 16 they measure 13 by 9.6
    // and 9.6 by 13.
    if (entry.folder) {
        cairo_rectangle(cr, originX_ + x + 1.5, originY_ + y + size * 0.25 + 0.5, size - 3, size * 0.6);
    } else {
        cairo_rectangle(cr, originX_ + x + size * 0.2 + 0.5, originY_ + y + 1.5, size * 0.6, size - 3);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

namespace {

// One layout for every cell of a paint: only its text, width and alignment change.
class CellText {
public:
    // Borrows the cairo context, so the object must not outlive the draw area it was made in.
    // Single-paragraph mode keeps a name containing a line break on one line, and text too long
    // for its cell ends in an ellipsis.
    explicit CellText(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
        pango_layout_set_font_description(layout_, uiFont());
        pango_layout_set_single_paragraph_mode(layout_, TRUE);
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
    }
    ~CellText() { g_object_unref(layout_); }
    CellText(const CellText&) = delete;
    CellText& operator=(const CellText&) = delete;

    void draw(const std::string& text, double x, double y, int width, int height, PangoAlignment align) {
        // Subtracting padding and icon can leave no width. Such a cell is skipped, since Pango
        // reads a width of -1 as no limit and the text would run across its neighbours.
        if (width <= 0 || text.empty()) return;
        pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
        pango_layout_set_width(layout_, width * PANGO_SCALE);
        pango_layout_set_alignment(layout_, align);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout_, nullptr, &logical);
        // Centres the line in the row: a text 18 high in a row of 22 starts 2 pixels down.
        cairo_move_to(cr_, x, y + (height - logical.height) / 2);
        pango_cairo_show_layout(cr_, layout_);
    }

private:
    cairo_t* cr_;
    PangoLayout* layout_;
};

} // namespace

void ExplorerControl::paintHeader() {
    cairo_t* cr = context();
    const int width = controlRect.width;
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    CellText cell(cr);
    fillRectangle(0, 0, width, headerHeight(), brushAt(Window::BrushSet::buttonBody));
    // An empty sort column stands for the name, so the arrow is shown there.
    const std::string sorted = sortColumn.empty() ? "name" : sortColumn;
    int left = 0;
    for (const Column& column : columns) {
        const ColumnKind* kind = findColumnKind(column.id);
        // A column id without a known kind shows the id itself as its title.
        const std::string title = kind ? Translate::translate(Translate::Table::Dialog, kind->title) : column.id;
        cairo_set_source(cr, ink);
        // The title ends 12 pixels before the column's right edge, which leaves that end for the
        // sort arrow.
        cell.draw(title, originX_ + left + cellPadding, originY_, column.width - 16, headerHeight(), PANGO_ALIGN_LEFT);
        if (column.id == sorted) {
            const double cx = originX_ + left + column.width - 9;
            const double cy = originY_ + headerHeight() / 2.0;
            // The sign turns the triangle over. Descending gives 3, with the base 1.5 above the
            // centre and the tip 2.5 below it; ascending gives -3 and the mirror image, pointing
            // up.
            const double d = sortDirection < 0 ? 3 : -3;
            cairo_move_to(cr, cx - 4, cy - d / 2);
            cairo_line_to(cr, cx + 4, cy - d / 2);
            cairo_line_to(cr, cx, cy + d / 2 + (d > 0 ? 1 : -1));
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        left += column.width;
        // Drawn on the last pixel inside the column, within the range where columnEdgeAt finds the
        // edge.
        fillRectangle(left - 1, 2, left, headerHeight() - 2, brushAt(Window::BrushSet::windowSeparator));
    }
}

void ExplorerControl::paintDetails(int top) {
    cairo_t* cr = context();
    const int h = rowHeight();
    const int width = controlRect.width - (scrollBar->visible ? scrollBar->controlRect.width : 0);
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    CellText cell(cr);
    // The rows in view.
    const int first = scrollY_ / h;
    for (int i = first; i < static_cast<int>(entries.size()); ++i) {
        // The first row may begin above the area and show only its lower part: with rows of 22 and
        // an offset of 50, painting starts at row 2 with y = 44 - 50 = -6.
        const int y = top + i * h - scrollY_;
        if (y >= controlRect.height) break;
        const Entry& entry = entries[i];
        if (entry.selected) fillRectangle(0, y, width, y + h, brushAt(Window::BrushSet::buttonBodySelect));
        int x = 0;
        for (const Column& column : columns) {
            cairo_set_source(cr, ink);
            const int inner = column.width - 2 * cellPadding;
            if (column.id == "name") {
                paintIcon(entry, x + cellPadding, y + (h - smallIconSize) / 2, smallIconSize);
                cairo_set_source(cr, ink);
                cell.draw(entry.displayName, originX_ + x + cellPadding + smallIconSize + 4, originY_ + y,
                          inner - smallIconSize - 4, h, PANGO_ALIGN_LEFT);
            } else if (column.id == "size") {
                // Aligned right, so that sizes of different length line up at their ends.
                cell.draw(entry.sizeText, originX_ + x + cellPadding, originY_ + y, inner, h, PANGO_ALIGN_RIGHT);
            } else if (column.id == "type") {
                cell.draw(entry.typeText, originX_ + x + cellPadding, originY_ + y, inner, h, PANGO_ALIGN_LEFT);
            } else {
                // Any id other than the three above shows the modification time.
                cell.draw(entry.modifiedText, originX_ + x + cellPadding, originY_ + y, inner, h, PANGO_ALIGN_LEFT);
            }
            x += column.width;
        }
    }
}

void ExplorerControl::paintList(int top) {
    cairo_t* cr = context();
    const int h = rowHeight();
    const int width = controlRect.width - (scrollBar->visible ? scrollBar->controlRect.width : 0);
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    CellText cell(cr);
    for (int i = scrollY_ / h; i < static_cast<int>(entries.size()); ++i) {
        const int y = top + i * h - scrollY_;
        if (y >= controlRect.height) break;
        const Entry& entry = entries[i];
        if (entry.selected) fillRectangle(0, y, width, y + h, brushAt(Window::BrushSet::buttonBodySelect));
        paintIcon(entry, cellPadding, y + (h - smallIconSize) / 2, smallIconSize);
        cairo_set_source(cr, ink);
        // The text runs from behind the icon to one padding before the right end: at a width of
        // 200 with an icon of 16, from 24 to 196, which is 172 wide.
        cell.draw(entry.displayName, originX_ + 2 * cellPadding + smallIconSize, originY_ + y,
                  width - 3 * cellPadding - smallIconSize, h, PANGO_ALIGN_LEFT);
    }
}

void ExplorerControl::paintIcons(int top) {
    cairo_t* cr = context();
    const int cellWidth = iconSize + 2 * cellPadding + 16;
    const int cellHeight = iconSize + 2 * cellPadding + rowHeight();
    const int perRow = iconColumns();
    cairo_pattern_t* ink = brushAt(Window::BrushSet::text);
    CellText cell(cr);
    // Starts at the first cell of the topmost visible row. The division must come before the
    // multiplication: an offset of 130 with cells 78 high and 3 to a row gives row 1 and therefore
    // entry 3.
    for (int i = scrollY_ / cellHeight * perRow; i < static_cast<int>(entries.size()); ++i) {
        const int x = i % perRow * cellWidth;
        const int y = top + i / perRow * cellHeight - scrollY_;
        // Entries follow each other row by row, so the first one below the bottom edge ends the
        // loop.
        if (y >= controlRect.height) break;
        const Entry& entry = entries[i];
        if (entry.selected)
            fillRectangle(x, y, x + cellWidth, y + cellHeight, brushAt(Window::BrushSet::buttonBodySelect));
        paintIcon(entry, x + (cellWidth - iconSize) / 2, y + cellPadding, iconSize);
        cairo_set_source(cr, ink);
        cell.draw(entry.displayName, originX_ + x + 2, originY_ + y + cellPadding + iconSize, cellWidth - 4,
                  rowHeight(), PANGO_ALIGN_CENTER);
    }
}

// Handlers call this directly after a change, whether or not the control can be seen; the first
// test turns such calls into nothing.
void ExplorerControl::procPaint() {
    if (!visible || visibleRect.width <= 0 || visibleRect.height <= 0 || !drawState() ||
        !Window::WindowService::exists())
        return;
    Media::DrawAreaScope scope;
    beginDrawArea(scope, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                  controlRect.y + controlRect.height, true);
    if (!context()) return;
    fillRectangle(0, 0, controlRect.width, controlRect.height, brushAt(Window::BrushSet::background));
    if (viewMode == ViewMode::Details) paintHeader();
    {
        // The rows stay below the header.
        Media::DrawAreaScope rows;
        beginDrawArea(rows, 0, headerHeight(), controlRect.width, controlRect.height, false);
        // The rows' area begins under the header and coordinates count from its corner, so the
        // first row is at 0 in every mode.
        const int top = 0;
        if (viewMode == ViewMode::Icons)
            paintIcons(top);
        else if (viewMode == ViewMode::List)
            paintList(top);
        else
            paintDetails(top);
    }
    // The scroll bar is a child, so it is painted over the rows, after their narrower area has
    // been closed.
    Window::paintChildren(*this);
}

} // namespace Control
