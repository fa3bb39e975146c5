#include "foundation/thread_priority.h"

#include "foundation/exception.h"
#include "foundation/hook.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace System::Process {
namespace {

// Built on first use, so that a thread started at static initialisation finds it; registered at start.
Hook<PriorityProvider>& installedProvider() {
    static Hook<PriorityProvider> provider{
        {"System::Process::setPriorityProvider", "setting service", "threads keep the normal priority"}};
    return provider;
}
[[maybe_unused]] const auto& providerRegistered = installedProvider();

int storedPriority(std::string_view settingName) {
    const PriorityProvider provider = installedProvider().get();
    return provider ? provider(settingName) : 0;
}

} // namespace

void setPriorityProvider(PriorityProvider provider) { installedProvider().set(std::move(provider)); }

int niceValueForPriority(int priority) {
    if (priority <= -15) return 19; // idle
    if (priority >= 15) return -20; // time critical
    return std::clamp(-5 * priority, -20, 19);
}

void SetThreadPriority(std::string_view settingName) {
    int priority = 0;
    try {
        priority = storedPriority(settingName);
    } catch (...) {
        return; // an unreadable value was reported where it was read
    }
    if (priority == 0) return;
    // On Linux a nice value belongs to the thread whose id is given.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceValueForPriority(priority)) != 0) {
        // Building the error writes the log line; the thread goes on at its present priority.
        (void)buildLastErrorException("setpriority", "System::Process::SetThreadPriority");
    }
}

} // namespace System::Process
