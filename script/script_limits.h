#pragma once
// What keeps a script from holding its thread, its stack or the machine's memory: the memory of
// each state, counted by an allocator of ours put in front of the runtime's own; the C stack left
// to the thread; and the bound of a run of project text (VM instructions counted by a hook, a
// deadline, and the work of the string functions it calls, which the hook never sees).
#include "platform/lua/lua_api.h"

#include <atomic>
#include <chrono>
#include <cstddef>

namespace Lua {
struct Api;
}

namespace Plugin {

// The memory of one Lua state. Put in front of the runtime's allocator when the state is made and
// kept until the state is closed. Growth that would pass the limit is refused only while the state
// is armed (inside the host's protected calls, outside the host's own functions), where the runtime
// turns the refusal into its memory error; elsewhere a refusal would end the program.
class StateMemory {
public:
    StateMemory() = default;
    StateMemory(const StateMemory&) = delete;
    StateMemory& operator=(const StateMemory&) = delete;

    // Takes over the state's allocator, counting from what the state holds already.
    void attach(const Lua::Api& lua, lua_State* state);
    // Gives the runtime its own allocator back; before the state is closed, so that the runtime
    // releases its memory as it would have.
    void detach(const Lua::Api& lua, lua_State* state);
    bool overLimit() const {
        const std::size_t most = limit.load(std::memory_order_relaxed);
        return most != 0 && used > most;
    }

    std::size_t used = 0; // bytes
    std::atomic<std::size_t> limit{0}; // bytes; 0: none. Set by any thread, read by the state's.
    bool armed = false;

private:
    static void* allocate(void* data, void* block, std::size_t oldSize, std::size_t newSize);

    Lua::Alloc original_ = nullptr;
    void* originalData_ = nullptr;
};

// The memory and the runtime of the thread's innermost run, or null.
inline thread_local constinit StateMemory* runningMemory = nullptr;
inline thread_local constinit const Lua::Api* runningApi = nullptr;
// Coroutines resumed inside one another in the innermost run; LuaJIT counts none itself.
inline thread_local constinit int nestedResumes = 0;
inline constexpr int maxNestedResumes = 200;

// The lowest address of the C stack that scripts may reach on this thread: below it a script
// function, a string function or the bound's hook raises "C stack overflow". Known once the thread
// has started a run; before that nothing counts as low.
void ensureStackFloor();
inline thread_local constinit const char* stackFloor = nullptr;
inline bool stackLow() { return static_cast<const char*>(__builtin_frame_address(0)) < stackFloor; }

// One protected call of a state on this thread. Project text (`bounded`) runs under the bound: its
// VM instructions are counted by a hook and it must end before a deadline, which a timer signal of
// the thread enforces also inside long calls into C; either past raises "script stopped: it ran
// too long." in it, and then at every further instruction, so that a protected call inside the
// script cannot go on. The hook also raises when the C stack runs low or
// the state's memory is over its limit. Trusted code runs without the hook. Runs nest; each leaves
// the thread's bound as it found it.
class RunBound {
public:
    RunBound(const Lua::Api& lua, lua_State* state, StateMemory& memory, bool bounded);
    ~RunBound();
    RunBound(const RunBound&) = delete;
    RunBound& operator=(const RunBound&) = delete;

    // The state a timer's signal sets the hook of when the deadline passes.
    struct Target {
        const Lua::Api* lua = nullptr;
        lua_State* state = nullptr;
    };
    // The thread's bound while a run is on.
    struct State {
        const Lua::Api* lua = nullptr;
        StateMemory* memory = nullptr;
        bool bounded = false;
        bool exceeded = false;
        long long ticks = 0; // hook calls, each `hookStep` instructions
        long long stepsLeft = 0; // of C work, before the next tick is charged
        std::chrono::steady_clock::time_point deadline{};
    };

private:
    const Lua::Api& lua_;
    lua_State* state_;
    StateMemory& memory_;
    bool savedArmed_;
    int savedResumes_;
    State saved_;
    Target target_; // what a poke at the deadline reaches
    Target* savedTarget_ = nullptr;
    Target stopTarget_; // what a request to stop every run reaches
    Target* savedStopTarget_ = nullptr;
};

// While one lives, every run on every thread, trusted or not, stops at its next VM instruction with
// "script stopped: the program is closing.", and so does every run begun meanwhile. The exit waits
// for the render threads, which a script file that never ends would otherwise hold for ever. Made
// on any thread; they nest.
class ScriptRunsStopped {
public:
    // Live requests; the script functions look at it too, since LuaJIT runs a loop of plain Lua as
    // machine code that the hook never reaches, and a loop that calls the program stops there.
    // A loop that calls nothing goes on: the runtime as installed checks no hook in compiled code,
    // its profiler (which does) serves one state per process, and turning the compiler off or
    // flushing its code acts on later compiles, never on the code running, nor from a signal. The
    // exit's wait for the render threads therefore has an end.
    static inline constinit std::atomic<int> requests{0};
    static constexpr const char* text = "script stopped: the program is closing.";
    // Live requests of edits that wait for the project lock, which a render holds while its script
    // draws (`askForEdit`); they stop runs the same way with their own text.
    static inline constinit std::atomic<int> editRequests{0};
    static constexpr const char* editText = "script stopped: an edit is waiting for it.";

    // Why runs stop now, or null.
    static const char* reason() {
        if (requests.load(std::memory_order_relaxed) > 0) return text;
        if (editRequests.load(std::memory_order_relaxed) > 0) return editText;
        return nullptr;
    }

    // The exit's request.
    ScriptRunsStopped();
    ~ScriptRunsStopped();

    // An edit's request, made only while some thread is in a run: whether it was made. Each one
    // made is withdrawn once by `withdrawForEdit`. The project lock's long wait calls both.
    static bool askForEdit();
    static void withdrawForEdit();
    ScriptRunsStopped(const ScriptRunsStopped&) = delete;
    ScriptRunsStopped& operator=(const ScriptRunsStopped&) = delete;
};

// A run of a script that lasts this long is told in the log (once a run), with its thread: the
// frame it draws waits for it, and a script file has no deadline. Tests set a shorter time.
inline constexpr std::chrono::seconds longRunNotice{10};
void setLongRunNotice(std::chrono::milliseconds after);

// What a script stopped at its state's memory limit is told; the text lives until the thread's next
// call.
const char* memoryStopText(std::size_t limit);

// Counts work done in C for the running project text as VM instructions; past the bound the run
// stops there. Nothing while no project text runs.
void chargeInstructions(lua_State* state, std::size_t instructions);

// The memory a state may hold unless the settings say otherwise.
inline constexpr std::size_t defaultMemoryLimit = std::size_t{512} << 20;

// The bound in VM instructions and the deadline of one run of project text.
inline constexpr long long instructionBound = 100'000'000;
inline constexpr std::chrono::seconds runDeadline{10};

} // namespace Plugin
