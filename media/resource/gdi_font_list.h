#pragma once
// The font of the dialogs built from GTK widgets: the style's "Control" size and family as a Pango
// font description, made with the shared resources and freed with them.
#include "media/com_resource.h"

namespace Resource {

class GdiFontList {
public:
    GdiFontList();
    const PangoFontDescription* font() const { return font_.get(); }

private:
    Media::DrawObject<PangoFontDescription> font_;
};

} // namespace Resource
