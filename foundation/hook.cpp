#include "foundation/hook.h"

#include <algorithm>

namespace System {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<const HookEntry*> entries;
};

// Built by the first registration, so it outlives every hook that registers (objects are
// destroyed in the reverse order of their construction).
Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

HookEntry::HookEntry(HookFacts facts) : facts_(facts) {
    auto& hooks = registry();
    std::lock_guard lock(hooks.mutex);
    hooks.entries.push_back(this);
}

HookEntry::~HookEntry() {
    auto& hooks = registry();
    std::lock_guard lock(hooks.mutex);
    std::erase(hooks.entries, this);
}

std::vector<const HookEntry*> registeredHooks() {
    auto& hooks = registry();
    std::vector<const HookEntry*> entries;
    {
        std::lock_guard lock(hooks.mutex);
        entries = hooks.entries;
    }
    std::sort(entries.begin(), entries.end(),
              [](const HookEntry* a, const HookEntry* b) { return a->facts().name < b->facts().name; });
    return entries;
}

} // namespace System
