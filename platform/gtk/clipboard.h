#pragma once
// Text and frame images on the system clipboard, through GTK. Main thread only. Reads fail
// quietly (false); writes show the error in the exception box and answer false.
#include "foundation/clipboard_image.h"

#include <string>
#include <string_view>

typedef struct _GdkPixbuf GdkPixbuf;

namespace System {

class Clipboard {
public:
    // False, without logging, when the clipboard holds no text.
    static bool getText(std::string& text);
    static bool setText(std::string_view text);
    static bool setImage(const ClipboardImage& image);

    // A new pixbuf (8-bit RGBA, colour no longer premultiplied) holding the image; the caller
    // owns the reference. Raises an error for an image whose pixel data does not match its size.
    static GdkPixbuf* createPixbuf(const ClipboardImage& image);
};

} // namespace System
