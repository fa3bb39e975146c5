#pragma once
// Every call of a host into its plug-in: a fault or an exception escaping the plug-in's code
// becomes the structured-exception error of the call's label and place (logged as it is built).
#include "foundation/exception.h"
#include "foundation/plugin_guard.h"

#include <string_view>
#include <utility>

namespace Plugin {

template <typename Function>
auto callGuarded(Function&& function, std::string_view label, std::string_view place) {
    return Guard::invoke(std::forward<Function>(function), [&](const Guard::Fault& fault) {
        System::StructuredExceptionInfo info;
        System::fillStructuredExceptionInfo(fault.code, fault.address, info);
        return System::buildStructuredException(label, place, info);
    });
}

} // namespace Plugin
