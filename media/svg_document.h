#pragma once
// One SVG file: its tree read with libxml2 (so that a single-colour drawing can be recoloured and
// the root resized), drawn with librsvg. Outside files are untrusted: the reader expands no
// entities, loads no DTD and reaches no network, and librsvg resolves references only to files
// below the SVG's own folder.
#include "foundation/color.h"
#include "media/dxgi_format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;
typedef struct _cairo cairo_t;

namespace Media {

class ResourceBuffer;

class SvgDocument {
public:
    // Reads and parses the file; throws on failure. A drawing without any solid fill gets a white
    // fill on its root, so that it can take a colour.
    explicit SvgDocument(const std::string& path);
    // The same from bytes already read; references resolve below `baseFile`'s folder.
    SvgDocument(std::string_view bytes, const std::string& baseFile);
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // The extension, lower-cased, is exactly "svg".
    static bool isSvgFile(const std::string& path);
    // The file parses as an SVG document that librsvg accepts.
    static bool canLoad(const std::string& path);

    // Depth first: at most one distinct solid fill colour. `color` holds the colour found so far
    // (alpha 0: none yet). A fill counts whether it is an attribute or part of "style".
    static bool checkMonochrome(xmlNode* element, System::ColorRGBA& color);
    // Depth first: every solid fill becomes the colour, keeping that element's own alpha.
    static void setColor(xmlNode* element, const System::ColorRGBA& color);
    // The root's "width" and "height".
    void setSize(float width, float height);

    bool monochrome() const { return monochrome_; }
    bool hasSize() const { return hasSize_; }
    xmlNode* root() const;

    // The tree as it stands, as UTF-8 XML text.
    std::string text() const;
    // Draws the tree fitted into (0, 0, width, height).
    void draw(cairo_t* cairo, double width, double height) const;

    // A new work image of that size (format 0: the pixel format) with the file drawn into it,
    // recoloured when monochrome and resized when the root has a size. A file that cannot be read
    // or drawn gives no image (the ERROR line of its exception stays in the log); failures to make
    // the image itself are raised.
    static std::unique_ptr<ResourceBuffer> createImage(const std::string& path, std::uint32_t width,
                                                       std::uint32_t height, const System::ColorRGBA& color,
                                                       DxgiFormat format);

private:
    void parse(std::string_view bytes);

    xmlDoc* document_ = nullptr;
    std::string baseFile_;
    bool monochrome_ = false;
    bool hasSize_ = false;
};

} // namespace Media
