#pragma once
// A setting service over a fresh data folder whose "style.conf" holds the given text (keys given
// there win over the installed style), for the life of the object.
#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"

#include <string>

namespace MediaTest {

class StyleScope {
public:
    explicit StyleScope(const std::string& style) {
        folder_.write("style.conf", style);
        Setting::SettingService::acquire(Setting::SystemQuery([] { return Setting::SystemInfo{}; }));
    }
    ~StyleScope() { Setting::SettingService::release(); }
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;

private:
    TestSupport::DataFolder folder_;
};

} // namespace MediaTest
