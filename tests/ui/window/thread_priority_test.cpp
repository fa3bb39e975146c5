#include "foundation/setting_service.h"
#include "foundation/thread_priority.h"
#include "tests/foundation/data_folder.h"
#include "ui/window/program_entry.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace {

// The nice value a fresh thread ends with after setting its priority from the setting.
int niceAfterSetting(const char* settingName) {
    int nice = 0;
    std::thread([&] {
        System::Process::SetThreadPriority(settingName);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }).join();
    return nice;
}

TEST(ProgramEntry, ThreadPrioritiesComeFromTheSystemDocument) {
    TestSupport::DataFolder data;
    data.write("system.conf", "[Config]\r\nMainThreadPriority=-1\r\nWorkerThreadPriority=junk\r\n");
    const int before = niceAfterSetting("MainThreadPriority");
    Setting::SettingService::acquire();
    Window::installPriorityProvider(Setting::SettingService::get());
    // -1 is "below normal"; lowering a priority needs no privilege.
    EXPECT_EQ(niceAfterSetting("MainThreadPriority"), System::Process::niceValueForPriority(-1));
    // A value that does not read, or a missing one, leaves the thread as it was.
    EXPECT_EQ(niceAfterSetting("WorkerThreadPriority"), before);
    EXPECT_EQ(niceAfterSetting("NoSuchPriority"), before);
    System::Process::setPriorityProvider({});
    Setting::SettingService::release();
}

} // namespace
