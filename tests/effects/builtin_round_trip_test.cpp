// Every built-in effect, given a value other than its default in every item, is written to an ini
// section and read back into a fresh instance of the same name: the section text comes back the
// same.
#include "effect/effect_base.h"
#include "effect/effect_item_color.h"
#include "effect/effect_item_figure.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_item_text.h"
#include "effect/effect_item_value.h"
#include "foundation/ini_file.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/effects/filter_test_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Effect;

// Adds the trip through a file to the base fixture: an effect is turned into section text, and
// that text is loaded into another instance.
class RoundTrip : public BuiltinTest::Registry {
protected:
    std::string sectionText(const EffectBase& effect) {
        return FilterTest::sectionText(effect, (dir.path() / "object.ini").string());
    }

    // The text goes through a real file, so the parser takes part in the check. The section name
    // is fixed, so the text must hold a section called Object.0.0.
    void readSection(EffectBase& effect, const std::string& text) {
        auto path = (dir.path() / "read.ini").string();
        TestSupport::writeFile(path, text);
        System::IniFile document;
        document.loadFile(path);
        EffectBase::loadIniSectionParameter(effect, document.getSection("Object.0.0"));
    }

    TestSupport::TempDir dir;
};

TEST_F(RoundTrip, EveryBuiltinEffectReadsBackWhatItWrote) {
    // Borrowed from the registry, which has to outlive the effects whose numbers use it.
    const MovementBase* linear = service->findMovement("直線移動").movement.get();
    std::vector<std::string> names;
    for (const auto& [name, define] : service->effectMap) names.push_back(name);
    // Sorting gives the same order of failures on each run, whatever order the map has.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 77u);

    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto effect = service->createEffect(name);
        ASSERT_NE(effect, nullptr);
        // An untouched twin that supplies the default texts for comparison.
        auto defaults = service->createEffect(name);
        for (std::size_t i = 0; i < effect->items.size(); ++i) {
            auto* item = effect->items[i];
            // Two points give a start and an end value: a number ranging from -100 to 100 that did
            // not move yet runs from -100 to 100.
            BuiltinTest::changeItem(*item, linear, 2);
            // Buttons store nothing.
            if (item->typeCode != ItemType::Button) {
                // An item left at its default would pass the round trip even if reading it back
                // did nothing.
                EXPECT_NE(item->toString(), defaults->items[i]->toString()) << item->name;
            }
        }
        effect->disable = true;
        effect->displayLock = true;

        std::string written = sectionText(*effect);
        auto fresh = service->createEffect(name);
        readSection(*fresh, written);
        EXPECT_EQ(sectionText(*fresh), written);
        // Guards the comparison above: two sections that both held just the defaults would be
        // equal as well.
        EXPECT_NE(sectionText(*defaults), written);
    }
}

} // namespace
