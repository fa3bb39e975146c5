// The SVG tree reader: any bytes parsed as a figure, checked for a single colour, recoloured
// (twice, to the same text), resized and written back as text, which must read again.
#include "foundation/exception.h"
#include "media/svg_document.h"
#include "tests/fuzz/fuzz_support.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<Media::SvgDocument> document;
    try {
        document = std::make_unique<Media::SvgDocument>(FuzzSupport::asText(data, size), "figure.svg");
    } catch (const System::Exception&) {
        return 0; // not an SVG document: refused with a message, as it should be
    }
    System::ColorRGBA found{0, 0, 0, 0};
    Media::SvgDocument::checkMonochrome(document->root(), found);
    // Recolouring writes colours it reads back unchanged: a second pass changes nothing.
    Media::SvgDocument::setColor(document->root(), {0.2f, 0.4f, 0.6f, 1.0f});
    const std::string recoloured = document->text();
    Media::SvgDocument::setColor(document->root(), {0.2f, 0.4f, 0.6f, 1.0f});
    FuzzSupport::check(document->text() == recoloured, "recolouring twice is recolouring once");
    document->setSize(12.5f, 40.0f);
    const std::string text = document->text();
    try {
        Media::SvgDocument again(text, "figure.svg");
        FuzzSupport::check(again.hasSize(), "the written root carries its size");
    } catch (const System::Exception&) {
        FuzzSupport::check(false, "a document that was read and written reads again");
    }
    return 0;
}
