#include "platform/text/collator.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Platform::Text {
namespace {

// Primary strength ignores case, width and kana type; numeric collation compares digit runs as
// numbers; shifted alternates make punctuation and symbols count for nothing at this strength.
std::unique_ptr<icu::Collator> makeCollator() {
    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale's tailoring orders case at the first level; without a real user locale the
    // root order is what people expect.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::PRIMARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
    if (U_FAILURE(status)) return nullptr;
    return collator;
}

const icu::Collator* collator() {
    static std::once_flag once;
    static std::unique_ptr<icu::Collator> instance;
    std::call_once(once, [] { instance = makeCollator(); });
    return instance.get();
}

} // namespace

int compareNatural(std::string_view a, std::string_view b) {
    const icu::Collator* c = collator();
    if (!c) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // compareUTF8 is const and safe to call from several threads on one collator.
    UCollationResult result = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                             icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return 0;
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

std::string naturalSortKey(std::string_view text) {
    const icu::Collator* c = collator();
    if (!c) return {};
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string key(64, '\0');
    for (;;) {
        // The length answered counts the terminating zero byte.
        const int32_t needed =
            c->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (needed <= 0) return {};
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed) - 1);
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

} // namespace Platform::Text
