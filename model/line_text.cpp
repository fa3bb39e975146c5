/*
 * Looks for CR or LF in a text and turns a hit into an exception that carries the text. The name
 * and path checks share one helper and differ only in the message.
 */
#include "model/line_text.h"

#include "foundation/exception.h"

#include <string>

namespace Edit {

namespace {

void refuseLineBreak(std::string_view text, const char* place, const char* message) {
    if (hasLineBreak(text)) throw System::buildMessageException(place, message, std::string(text));
}

} // namespace

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void checkNameText(std::string_view text, const char* place) {
    refuseLineBreak(text, place, "name contains a line break.");
}

void checkPathText(std::string_view text, const char* place) {
    refuseLineBreak(text, place, "path contains a line break.");
}

} // namespace Edit
