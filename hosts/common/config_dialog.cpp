/*
 * Brackets a plug-in's configuration routine between two answers on the pipe, so a routine that is
 * missing, or fails with a System::Exception, still leaves the program with both answers it waits
 * for.
 */
#include "hosts/common/config_dialog.h"

#include "foundation/log.h"
#include "hosts/common/guarded_call.h"

namespace Plugin {

void runConfigDialog(System::Pipe& pipe, Records32::Address config, void* module, std::string_view label,
                     std::string_view place) {
    const std::int32_t owner = pipe.read();
    (void)pipe.read(); // the mutex slot: the second answer stands in for the mutex
    pipe.write(1);
    try {
        using ConfigFunction = int (*)(void*, void*);
        auto run = Records32::function<ConfigFunction>(config);
        void* window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(std::uint32_t(owner)));
        // A zero config address gives a null run: no dialog opens.
        if (run) callGuarded([run, window, module] { return run(window, module); }, label, place);
    } catch (const System::Exception&) {
        System::Log::write(System::Log::ERROR, "Exception", System::exceptionText());
    }
    pipe.write(1);
}

} // namespace Plugin
