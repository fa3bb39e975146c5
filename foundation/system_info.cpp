#include "foundation/system_info.h"

#include "foundation/exception.h"
#include "foundation/hook.h"

#include <sys/sysinfo.h>

namespace Setting {

namespace {

// Built on first use, so that a query at static initialisation finds it; registered at start.
System::Hook<SystemQuery>& installedQuery() {
    static System::Hook<SystemQuery> query{
        {"Setting::setSystemQuery", "desktop settings", "the memory size comes from the kernel alone"}};
    return query;
}
[[maybe_unused]] const auto& queryRegistered = installedQuery();

} // namespace

SystemInfo queryHeadlessSystemInfo() {
    SystemInfo info;
    struct sysinfo system {};
    if (sysinfo(&system) != 0) {
        // Built for its log line only: the memory size is a hint, and start-up goes on without it.
        (void)System::buildLastErrorException("sysinfo", "Setting::SettingService::System::System");
        return info;
    }
    const unsigned long long bytes = static_cast<unsigned long long>(system.totalram) * system.mem_unit;
    info.physicalMemory = static_cast<std::int64_t>(bytes / (1024ull * 1024ull));
    return info;
}

void setSystemQuery(SystemQuery query) { installedQuery().set(std::move(query)); }

SystemInfo querySystemInfo() {
    const SystemQuery query = installedQuery().get();
    return query ? query() : queryHeadlessSystemInfo();
}

} // namespace Setting
