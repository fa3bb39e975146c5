#include "foundation/plugin_guard.h"

#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <memory>
#include <mutex>

namespace Plugin {
namespace Guard {
namespace {

// One armed guard: where a fault jumps back to, and what it found.
struct Frame {
    sigjmp_buf jump;
    Frame* previous = nullptr;
    int code = 0;
    const void* address = nullptr;
};

// The innermost armed guard of this thread, or none. A plain pointer with constant
// initialisation, so that the signal handler may read it.
thread_local Frame* armed = nullptr;

constexpr int guardedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// The actions that were installed before ours; written once, before our handler can run.
struct sigaction previousActions[NSIG];

const void* instructionAddress(const siginfo_t* info, const void* context) {
    const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    (void)info;
    return reinterpret_cast<const void*>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    (void)info;
    return reinterpret_cast<const void*>(machine->uc_mcontext.gregs[REG_EIP]);
#else
    (void)machine;
    return info->si_addr;
#endif
}

void onFault(int signal, siginfo_t* info, void* context) {
    if (Frame* frame = armed) {
        frame->code = signal;
        frame->address = instructionAddress(info, context);
        siglongjmp(frame->jump, 1);
    }
    // Not inside a guarded call: our own fault stays a crash. With the previous action back, a
    // processor fault happens again as soon as this returns; a sent signal is sent again.
    sigaction(signal, &previousActions[signal], nullptr);
    if (info->si_code <= 0) raise(signal);
}

void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onFault;
        // The alternate stack lets the handler run when the fault is a stack overflow. The signal
        // is not blocked while the handler runs, so the jump out of it leaves the signal mask as
        // it was and the jump point need not save it (a system call on every guarded call).
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int signal : guardedSignals) sigaction(signal, &action, &previousActions[signal]);
    });
}

// A signal stack for the calling thread unless it has one already; given back when the thread ends.
class AlternateStack {
public:
    AlternateStack() {
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
        memory_ = std::make_unique<char[]>(size);
        stack_t stack{};
        stack.ss_sp = memory_.get();
        stack.ss_size = size;
        if (sigaltstack(&stack, nullptr) != 0) memory_.reset();
    }
    ~AlternateStack() {
        if (!memory_) return;
        stack_t stack{};
        stack.ss_flags = SS_DISABLE;
        sigaltstack(&stack, nullptr);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    static constexpr std::size_t size = 64 * 1024;
    std::unique_ptr<char[]> memory_;
};

void ensureAlternateStack() {
    thread_local AlternateStack stack;
    (void)stack;
}

} // namespace

bool run(void (*thunk)(void*), void* context, Fault& fault) noexcept {
    installHandlers();
    ensureAlternateStack();
    Frame frame;
    frame.previous = armed;
    if (sigsetjmp(frame.jump, 0) != 0) {
        armed = frame.previous;
        fault.code = frame.code;
        fault.address = frame.address;
        return false;
    }
    armed = &frame;
    try {
        thunk(context);
    } catch (...) {
        armed = frame.previous;
        fault = Fault{};
        return false;
    }
    armed = frame.previous;
    return true;
}

System::Exception buildException(const Fault& fault, std::string_view call, std::string_view place,
                                 std::string_view pluginText) {
    System::StructuredExceptionInfo info;
    System::fillStructuredExceptionInfo(fault.code, fault.address, info);
    return System::buildPluginStructuredException(call, place, info, pluginText);
}

System::Exception buildCodecException(const Fault& fault, std::string_view call, std::string_view place) {
    System::StructuredExceptionInfo info;
    System::fillStructuredExceptionInfo(fault.code, fault.address, info);
    return System::buildStructuredException(call, place, info);
}

} // namespace Guard

UnguardedScope::UnguardedScope() noexcept : saved_(Guard::armed) { Guard::armed = nullptr; }

UnguardedScope::~UnguardedScope() { Guard::armed = static_cast<Guard::Frame*>(saved_); }

} // namespace Plugin
