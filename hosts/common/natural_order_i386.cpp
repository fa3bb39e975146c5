// The hosts sort nothing for the user, so their foundation build goes without the collation
// library: natural order falls back to plain byte order there.
#include "platform/text/collator.h"

namespace Platform::Text {

int compareNatural(std::string_view a, std::string_view b) {
    const int result = a.compare(b);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

} // namespace Platform::Text
