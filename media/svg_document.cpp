/*
 * Parses an SVG into a libxml2 tree, edits fills and size in that tree, and has librsvg draw the
 * edited result. Construction reads the bytes, requires an svg root, and records whether the fills
 * share one colour and whether the root has a size. The tree is the shared state: setColor and
 * setSize change its attributes, and text() writes it out again for draw. Edits therefore show
 * only when made before draw, and each draw pays for a fresh librsvg parse.
 */
#include "media/svg_document.h"

#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "media/file_bytes.h"
#include "media/svg_color.h"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <mutex>
#include <optional>
#include <vector>

namespace Media {
namespace {

constexpr std::string_view buildPlace = "Media::SvgDocument::SvgDocument";
constexpr std::string_view sizePlace = "Media::SvgDocument::setSize";
constexpr std::string_view colorPlace = "Media::SvgDocument::setColor";
constexpr std::string_view drawPlace = "Media::SvgDocument::draw";

const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// An attribute's value, when the element has it.
std::optional<std::string> attribute(xmlNode* element, const char* name) {
    // libxml2 returns an allocated copy, so it is copied into a string and freed at once; an
    // attribute that is present but empty gives an empty string, not nullopt.
    xmlChar* value = xmlGetNoNsProp(element, xml(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

void setAttribute(xmlNode* element, const char* name, const std::string& value, std::string_view place) {
    if (!xmlSetProp(element, xml(name), xml(value.c_str()))) {
        throw System::buildLibraryErrorException("xmlSetProp", place, 0, "out of memory");
    }
}

// One "name: value" declaration of a "style" attribute, as positions in the text.
struct Declaration {
    // A view into the parsed text, so it must not be read once that string has changed or gone.
    std::string_view name;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

// The declarations separated by ";" (outside parentheses and quotes, which may hold a URL).
std::vector<Declaration> declarations(std::string_view style) {
    std::vector<Declaration> found;
    std::size_t begin = 0;
    int depth = 0;
    char quote = 0;
    // Runs one step past the end, where a made-up ';' closes the last declaration. For
    // "fill:red;stroke:#000" the first ';' is at 8 and the colon at 4, so the value spans 5 to 8;
    // the second value spans 16 to 20, closed by the extra step.
    for (std::size_t at = 0; at <= style.size(); ++at) {
        const char c = at < style.size() ? style[at] : ';';
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (c == ';' && (depth == 0 || at == style.size())) {
            // At the very end an unclosed parenthesis no longer matters: what is left still
            // becomes a declaration. A part without a colon, such as the empty one after a
            // trailing ';', is dropped.
            const std::string_view part = style.substr(begin, at - begin);
            const std::size_t colon = part.find(':');
            if (colon != std::string_view::npos) {
                const std::string_view value = trimSvgSpace(part.substr(colon + 1));
                // The trimmed view still points into `style`, so the pointer difference gives the
                // offset; setColor needs offsets to replace the value in place.
                const auto valueBegin = static_cast<std::size_t>(value.data() - style.data());
                found.push_back({trimSvgSpace(part.substr(0, colon)), valueBegin, valueBegin + value.size()});
            }
            begin = at + 1;
        }
    }
    return found;
}

// The last "fill" declaration of a style, which is the one that applies.
std::optional<Declaration> styleFill(std::string_view style) {
    std::optional<Declaration> fill;
    for (const Declaration& declaration : declarations(style)) {
        if (declaration.name == "fill") fill = declaration;
    }
    return fill;
}

// The solid fill an element specifies. A "style" declaration overrides the attribute, as in CSS.
std::optional<System::ColorRGBA> specifiedFill(xmlNode* element) {
    if (const auto style = attribute(element, "style")) {
        if (const auto fill = styleFill(*style)) {
            // A style fill decides alone: with "fill:none" in the style and "red" in the attribute
            // the answer is nothing, because the attribute is not consulted.
            return parseSvgColor(std::string_view(*style).substr(fill->valueBegin, fill->valueEnd - fill->valueBegin));
        }
    }
    if (const auto fill = attribute(element, "fill")) return parseSvgColor(*fill);
    return std::nullopt;
}

bool isElement(const xmlNode* node) { return node->type == XML_ELEMENT_NODE; }

System::ColorRGBA withAlpha(System::ColorRGBA color, float alpha) {
    color.alpha = alpha;
    return color;
}

void ensureParserReady() {
    // Sets up libxml2's global tables once, before threads parse at the same time.
    static std::once_flag ready;
    std::call_once(ready, [] { xmlInitParser(); });
}

struct ContextRelease {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};

System::Exception glibFailure(const char* call, std::string_view place, GError*& error) {
    // Message and code are copied before g_clear_error frees the error and nulls the caller's
    // pointer. The exception is returned, so the throw stays visible at the call.
    const std::string message = error ? error->message : "unknown error";
    const int code = error ? error->code : 0;
    g_clear_error(&error);
    return System::buildLibraryErrorException(call, place, code, message);
}

using HandlePointer = std::unique_ptr<RsvgHandle, ObjectRelease>;

// librsvg's parse of the tree's text. The base file lets it resolve relative references, and only
// to files below the base file's folder.
HandlePointer openHandle(const std::string& xmlText, const std::string& baseFile) {
    std::unique_ptr<GFile, ObjectRelease> base(g_file_new_for_path(baseFile.empty() ? "." : baseFile.c_str()));
    // The stream reads the string's memory without copying it, so xmlText must live until the
    // synchronous read below has returned.
    std::unique_ptr<GInputStream, ObjectRelease> stream(
        g_memory_input_stream_new_from_data(xmlText.data(), static_cast<gssize>(xmlText.size()), nullptr));
    GError* error = nullptr;
    HandlePointer handle(
        rsvg_handle_new_from_stream_sync(stream.get(), base.get(), RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
    if (!handle) throw glibFailure("rsvg_handle_new_from_stream_sync", drawPlace, error);
    return handle;
}

} // namespace

SvgDocument::SvgDocument(const std::string& path) : baseFile_(path) { parse(readFileBytes(path, buildPlace)); }

SvgDocument::SvgDocument(std::string_view bytes, const std::string& baseFile) : baseFile_(baseFile) { parse(bytes); }

SvgDocument::~SvgDocument() { xmlFreeDoc(document_); }

void SvgDocument::parse(std::string_view bytes) {
    ensureParserReady();
    std::unique_ptr<xmlParserCtxt, ContextRelease> context(xmlNewParserCtxt());
    if (!context) throw System::buildLibraryErrorException("xmlNewParserCtxt", buildPlace, 0, "out of memory");
    // libxml2 takes the length as an int, so this test has to come before the cast below.
    if (bytes.size() > INT_MAX)
        throw System::buildLibraryErrorException("xmlCtxtReadMemory", buildPlace, 0, "file too large");
    // No entity substitution, no DTD loading, no network: the file is not trusted.
    document_ = xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document_) {
        // The error belongs to the context and must be copied before the context goes. libxml2
        // ends its messages with a line break, hence the trim.
        const xmlError* error = xmlCtxtGetLastError(context.get());
        const std::string message =
            error && error->message ? std::string(trimSvgSpace(error->message)) : "not an XML document";
        throw System::buildLibraryErrorException("xmlCtxtReadMemory", buildPlace, error ? error->code : 0, message);
    }
    // A constructor that throws runs no destructor: the tree is freed here on every failure.
    try {
        xmlNode* top = root();
        if (!top || !top->name || std::string_view(reinterpret_cast<const char*>(top->name)) != "svg") {
            throw System::buildLibraryErrorException("xmlDocGetRootElement", buildPlace, 0,
                                                     "the root element is not svg");
        }
        // Alpha 0 means no fill seen yet. If it is still 0 after the walk, the root gets "#ffffff"
        // and monochrome_ is true, so a later setColor has a fill to replace.
        System::ColorRGBA color{0, 0, 0, 0};
        monochrome_ = checkMonochrome(top, color);
        // A drawing without fills is white, so that a colour can be given to it.
        if (color.alpha <= 0.0f) setAttribute(top, "fill", formatSvgColor({1, 1, 1, 1}), buildPlace);
        hasSize_ = xmlHasProp(top, xml("width")) || xmlHasProp(top, xml("height"));
    } catch (...) {
        xmlFreeDoc(document_);
        document_ = nullptr;
        throw;
    }
}

xmlNode* SvgDocument::root() const { return document_ ? xmlDocGetRootElement(document_) : nullptr; }

bool SvgDocument::isSvgFile(const std::string& path) { return System::FileName::getExtension(path) == "svg"; }

bool SvgDocument::canLoad(const std::string& path) {
    try {
        SvgDocument document(path);
        openHandle(document.text(), document.baseFile_);
        return true;
    } catch (...) {
        return false;
    }
}

bool SvgDocument::checkMonochrome(xmlNode* element, System::ColorRGBA& color) {
    // Parent before children: the first fill is stored, an equal one passes, and a different one
    // ends the walk. With red on a group and blue on a path inside it, color is red when blue is
    // met, its alpha is above 0, and the answer is false.
    if (const auto fill = specifiedFill(element); fill && *fill != color) {
        if (color.alpha > 0.0f) return false;
        color = *fill;
    }
    for (xmlNode* child = element->children; child; child = child->next) {
        if (isElement(child) && !checkMonochrome(child, color)) return false;
    }
    return true;
}

void SvgDocument::setColor(xmlNode* element, const System::ColorRGBA& color) {
    // Style and attribute are both rewritten, although the style wins, so the two stay in step.
    // Paints that parseSvgColor does not read as solid, such as "none" or "url(...)", keep their
    // text, which leaves holes and gradients as they were.
    if (auto style = attribute(element, "style")) {
        if (const auto fill = styleFill(*style)) {
            const std::size_t length = fill->valueEnd - fill->valueBegin;
            if (const auto own = parseSvgColor(std::string_view(*style).substr(fill->valueBegin, length))) {
                // Only the value's characters change; other declarations keep their text. Blue
                // over "#ff000080" gives red 0, green 0, blue 255 with the old alpha of 128/255.
                style->replace(fill->valueBegin, length, formatSvgColor(withAlpha(color, own->alpha)));
                setAttribute(element, "style", *style, colorPlace);
            }
        }
    }
    if (const auto fill = attribute(element, "fill")) {
        if (const auto own = parseSvgColor(*fill)) {
            setAttribute(element, "fill", formatSvgColor(withAlpha(color, own->alpha)), colorPlace);
        }
    }
    for (xmlNode* child = element->children; child; child = child->next) {
        if (isElement(child)) setColor(child, color);
    }
}

void SvgDocument::setSize(float width, float height) {
    const auto number = [](float value) {
        // to_chars ignores the locale, so 0.5 is written "0.5" even where the decimal sign is a
        // comma, and gives the shortest text that reads back as the same float.
        char text[32];
        const auto written = std::to_chars(text, text + sizeof(text), value);
        return std::string(text, written.ptr);
    };
    setAttribute(root(), "width", number(width), sizePlace);
    setAttribute(root(), "height", number(height), sizePlace);
}

std::string SvgDocument::text() const {
    xmlChar* bytes = nullptr;
    int size = 0;
    // Always UTF-8: the file's own encoding (UTF-16, Shift_JIS, UTF-7...) need not survive a
    // second reading.
    xmlDocDumpMemoryEnc(document_, &bytes, &size, "UTF-8");
    if (!bytes) throw System::buildLibraryErrorException("xmlDocDumpMemoryEnc", drawPlace, 0, "out of memory");
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
}

void SvgDocument::draw(cairo_t* cairo, double width, double height) const {
    const std::string xmlText = text();
    const HandlePointer handle = openHandle(xmlText, baseFile_);
    // The viewport is in the context's own coordinates, so a transform set by the caller still
    // applies.
    const RsvgRectangle viewport{0, 0, width, height};
    GError* error = nullptr;
    if (!rsvg_handle_render_document(handle.get(), cairo, &viewport, &error)) {
        throw glibFailure("rsvg_handle_render_document", drawPlace, error);
    }
}

} // namespace Media
