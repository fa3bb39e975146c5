#pragma once
// The one guard for calls into code we did not write (plug-ins, codecs, the plug-ins of the host
// programs): a processor fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE) or a C++ exception that escapes
// the call becomes a System::Exception naming the call, the place, the faulting module and the
// plug-in, and the program goes on. A fault in our own code outside a guarded call still ends the
// process as it would without the guard.
//
// The jump back after a fault skips every frame between the guard and the fault, so a guarded
// function object only forwards its arguments to the outside code: it creates no object with a
// destructor and its result is a plain value.
#include "foundation/exception.h"

#include <string_view>
#include <type_traits>
#include <utility>

namespace Plugin {

namespace Guard {

struct Fault {
    int code = 0; // the signal number; 0 for a C++ exception
    const void* address = nullptr; // the faulting instruction
};

// Runs thunk(context) with the guard armed on this thread. False, with `fault` filled, when the
// call faulted or let an exception escape.
bool run(void (*thunk)(void*), void* context, Fault& fault) noexcept;

// The system exception for a fault: the module that holds the address, the ERROR line, the text.
System::Exception buildException(const Fault& fault, std::string_view call, std::string_view place,
                                 std::string_view pluginText);

// Runs function() under the guard and answers its result; a fault throws what build(fault) makes.
template <typename Function, typename Build>
auto invoke(Function&& function, Build&& build) {
    using Result = std::invoke_result_t<Function&>;
    static_assert(std::is_void_v<Result> ||
                      (std::is_trivially_copyable_v<Result> && std::is_trivially_destructible_v<Result>),
                  "a guarded call answers a plain value");
    struct Context {
        std::remove_reference_t<Function>* function;
        std::conditional_t<std::is_void_v<Result>, char, Result> result{};
    } context{&function};
    Fault fault;
    const bool ran = run(
        [](void* opaque) {
            auto* calling = static_cast<Context*>(opaque);
            if constexpr (std::is_void_v<Result>)
                (*calling->function)();
            else
                calling->result = (*calling->function)();
        },
        &context, fault);
    if (!ran) throw build(fault);
    if constexpr (!std::is_void_v<Result>) return context.result;
}

// The system exception for a fault in an installed codec: as buildException, without a plug-in.
System::Exception buildCodecException(const Fault& fault, std::string_view call, std::string_view place);

} // namespace Guard

// Runs function() under the guard and answers its result; a fault or an escaping exception throws
// the system exception "<call>() structured exception" for `place` with `pluginText`.
template <typename Function>
auto callPluginFunction(Function&& function, std::string_view call, std::string_view place,
                        std::string_view pluginText) {
    return Guard::invoke(std::forward<Function>(function), [&](const Guard::Fault& fault) {
        return Guard::buildException(fault, call, place, pluginText);
    });
}

// The same guard around a call into a codec library: the exception names no plug-in. After a
// fault, retire() runs first: a codec whose state is unknown is not to be called again.
template <typename Function, typename Retire>
auto callCodecFunction(Function&& function, std::string_view call, std::string_view place, Retire&& retire) {
    return Guard::invoke(std::forward<Function>(function), [&](const Guard::Fault& fault) {
        retire();
        return Guard::buildCodecException(fault, call, place);
    });
}
template <typename Function>
auto callCodecFunction(Function&& function, std::string_view call, std::string_view place) {
    return callCodecFunction(std::forward<Function>(function), call, place, [] {});
}

// Disarms the guard of this thread while it lives: our own callbacks that outside code calls
// during a guarded call run unguarded, so our own faults stay crashes. Scopes nest.
class UnguardedScope {
public:
    UnguardedScope() noexcept;
    ~UnguardedScope();
    UnguardedScope(const UnguardedScope&) = delete;
    UnguardedScope& operator=(const UnguardedScope&) = delete;

private:
    void* saved_;
};

} // namespace Plugin
