#pragma once
// Thread priorities from the settings: the stored numbers keep their traditional meaning
// (-15 idle, -2 lowest, -1 below normal, 0 normal, 1 above normal, 2 highest, 15 time critical)
// and are mapped onto nice values of the calling thread.
#include <functional>
#include <string_view>

namespace System::Process {

// Answers the stored priority number for a setting name ("MainThreadPriority",
// "WorkerThreadPriority"); may throw when the value cannot be read. The setting service
// installs one; until then every priority counts as 0.
using PriorityProvider = std::function<int(std::string_view settingName)>;

// Installs the provider; an empty function puts back the one that answers 0. Thread-safe.
void setPriorityProvider(PriorityProvider provider);

// The nice value for a stored priority number.
int niceValueForPriority(int priority);

// Sets the calling thread's priority from the named setting. 0 leaves the thread alone. A refusal
// by the system (raising priority needs a privilege) is logged and dropped, as is an unreadable
// value.
void SetThreadPriority(std::string_view settingName);

} // namespace System::Process
