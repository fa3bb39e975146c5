/*
 * Draws and measures dialog controls with the same font, so that a height computed from a measured
 * line fits the control shown later. dialogFont picks the font; fontCss turns it into a style
 * sheet for styled widgets, while measuringLayout hands it to Pango for the two measuring
 * functions. The style sheet is installed for the screen by the first styleControl that finds one,
 * and later calls share it. The remaining functions pass requests on to the translation, window
 * and tooltip services.
 */
#include "ui/dialogs/dialog_style.h"

#include "foundation/format.h"
#include "foundation/translate_service.h"
#include "media/resource/resource_service.h"
#include "ui/window/tool_tips.h"
#include "ui/window/window_service.h"

#include <gtk/gtk.h>

#include <cmath>
#include <memory>

namespace Dialog {
namespace {

constexpr const char* fieldClass = "lumora-dialog-field";
constexpr const char* fallbackFont = "Noto Sans CJK JP 9";

// The UI control font while the shared resources exist; the default UI face otherwise (tests,
// headless tools).
PangoFontDescription* dialogFont() {
    // Both paths return a description the caller owns and must free; the shared font is copied so
    // that freeing it leaves the resource service's own description intact.
    if (Resource::ResourceService::exists())
        if (const PangoFontDescription* font = Resource::ResourceService::get().gdiFont.font())
            return pango_font_description_copy(font);
    return pango_font_description_from_string(fallbackFont);
}

std::string fontCss() {
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(dialogFont(),
                                                                                       pango_font_description_free);
    const char* family = pango_font_description_get_family(font.get());
    // Pango stores sizes multiplied by PANGO_SCALE (1024): the fallback's 9 points are held as
    // 9216 and come out here as 9, printed as "9pt". An absolute size is in device units and
    // becomes px instead; an unset size reads 0 and is replaced by 9.
    const double size = static_cast<double>(pango_font_description_get_size(font.get())) / PANGO_SCALE;
    const bool pixels = pango_font_description_get_size_is_absolute(font.get());
    std::string css = System::format(".%s, .%s * { font-family: \"%s\"; font-size: %g%s; }\n", fieldClass, fieldClass,
                                     family ? family : "Sans", size > 0 ? size : 9.0, pixels ? "px" : "pt");
    // The layout gives each control one text line and 4 pixels: no theme padding may grow it.
    css += System::format(
        ".%s, .%s * { min-height: 0; padding-top: 0; padding-bottom: 0; margin-top: 0; margin-bottom: 0; }\n",
        fieldClass, fieldClass);
    return css;
}

void ensureProvider() {
    static bool installed = false;
    if (installed) return;
    GdkScreen* screen = gdk_screen_get_default();
    // Without a screen the flag stays false, so a later call tries again.
    if (!screen) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, fontCss().c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference by now, so dropping this one does not remove the style
    // sheet.
    g_object_unref(provider);
    installed = true;
}

// The caller owns the returned layout and releases it with g_object_unref.
PangoLayout* measuringLayout(GtkWidget* widget, const std::string& text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
    PangoFontDescription* font = dialogFont();
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    return layout;
}

} // namespace

std::string dialogText(const std::string& text) { return Translate::translate(Translate::Table::Dialog, text); }

GtkWindow* mainWindow() { return Window::WindowService::exists() ? Window::WindowService::get().window() : nullptr; }

int measureLineHeight(GtkWidget* widget) {
    PangoLayout* layout = measuringLayout(widget, "!#@/");
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    // Text 14 pixels high gives 18; a failed measure stays 0 instead of turning into a
    // plausible-looking 4.
    return height > 0 ? height + 4 : 0;
}

int measureTextWidth(GtkWidget* widget, const std::string& text) {
    PangoLayout* layout = measuringLayout(widget, text);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return width;
}

void styleControl(GtkWidget* widget) {
    ensureProvider();
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), fieldClass);
}

void showRefusalTip(GtkWidget* widget, const std::string& message, const std::string& detail) {
    Window::ToolTips::showBelowWindow(widget, message, detail);
}

void hideToolTip() { Window::ToolTips::hide(); }

} // namespace Dialog
