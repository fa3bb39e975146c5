/*
 * Moves text and images between the program and the desktop's clipboard selection. Each public
 * read or write first fetches the clipboard through systemClipboard, which throws when there is no
 * display, and the surrounding try block turns that into a false answer. An image passes through
 * createPixbuf, which checks its size and converts every pixel before GTK sees it. No state is
 * kept here between calls.
 */
#include "platform/gtk/clipboard.h"

#include "foundation/error_dialog.h"
#include "foundation/exception.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace System {
namespace {

GtkClipboard* systemClipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) throw buildMessageException("System::Clipboard::Clipboard", "no display.");
    return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// Undoes premultiplication, rounding to the nearest value.
std::uint8_t unpremultiply(std::uint8_t colour, std::uint8_t alpha) {
    // Zero alpha keeps no colour and would divide by zero. Adding half of alpha rounds the
    // quotient: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap matters when colour
    // exceeds alpha, where the quotient would pass 255 and wrap in the cast.
    if (alpha == 0) return 0;
    return static_cast<std::uint8_t>(std::min(255, (colour * 255 + alpha / 2) / alpha));
}

} // namespace

GdkPixbuf* Clipboard::createPixbuf(const ClipboardImage& image) {
    constexpr std::string_view place = "System::Clipboard::setImage";
    // The loops below trust these sizes, so a mismatch must stop here. Widening before multiplying
    // keeps large dimensions from overflowing int.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        throw buildFormattedException(place, "invalid image.", "%dx%d, %d bytes", image.width, image.height,
                                      static_cast<long long>(image.pixels.size()));
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
    if (!pixbuf) throw buildErrorCodeException(place, ErrorCode::OutOfMemory);
    // Rows of a pixbuf may be padded, so the output steps by this stride while the input is
    // tightly packed.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
        guchar* out = rows + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < image.width; ++x, in += 4, out += 4) {
            const std::uint8_t alpha = in[3];
            // The input stores blue first and the pixbuf wants red first, hence the crossed
            // indices 2 and 0.
            out[0] = unpremultiply(in[2], alpha);
            out[1] = unpremultiply(in[1], alpha);
            out[2] = unpremultiply(in[0], alpha);
            out[3] = alpha;
        }
    }
    return pixbuf;
}

bool Clipboard::getText(std::string& text) {
    try {
        GtkClipboard* clipboard = systemClipboard();
        if (!gtk_clipboard_wait_is_text_available(clipboard)) return false;
        gchar* found = gtk_clipboard_wait_for_text(clipboard);
        // The text can vanish between the two calls, as each waits on the clipboard's owner.
        if (!found) {
            (void)buildMessageException("System::Clipboard::getText", "no text on the clipboard.");
            return false;
        }
        text = found;
        g_free(found);
        return true;
    } catch (const std::exception&) {
        return false; // logged when the error was built
    }
}

bool Clipboard::setText(std::string_view text) {
    try {
        // The length is passed because a string_view need not end in a null.
        gtk_clipboard_set_text(systemClipboard(), text.data(), static_cast<gint>(text.size()));
        return true;
    } catch (const std::exception& error) {
        showExceptionDialog(error.what());
        return false;
    }
}

bool Clipboard::setImage(const ClipboardImage& image) {
    try {
        GtkClipboard* clipboard = systemClipboard();
        GdkPixbuf* pixbuf = createPixbuf(image);
        gtk_clipboard_set_image(clipboard, pixbuf);
        // The clipboard holds its own reference, so ours is dropped.
        g_object_unref(pixbuf);
        return true;
    } catch (const std::exception& error) {
        showExceptionDialog(error.what());
        return false;
    }
}

} // namespace System
