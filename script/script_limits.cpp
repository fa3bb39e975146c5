#include "script/script_limits.h"

#include "foundation/log.h"
#include "platform/lua/lua_module.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Plugin {

namespace {

// The hook runs every `hookStep` VM instructions of project text.
constexpr int hookStep = 1000;
constexpr long long tickLimit = instructionBound / hookStep;

thread_local RunBound::State bound;

void countHook(lua_State* state, lua_Debug*);

// A run of project text past its deadline is told at once, also inside a long call into C where no
// instruction is counted: a timer of the thread sends it a signal, whose handler sets the hook to
// run at the next instruction (as Lua's own interpreter does on an interrupt). The hook then finds
// the deadline passed. The target is the innermost bounded run of the thread, or none.
// Initial-exec: the handler reads it without the lazy allocation a dynamic TLS access may make.
__attribute__((tls_model("initial-exec"))) thread_local constinit std::atomic<RunBound::Target*> pokeTarget{nullptr};

static_assert(std::atomic<RunBound::Target*>::is_always_lock_free);

void poke(int) {
    if (RunBound::Target* target = pokeTarget.load(std::memory_order_relaxed))
        target->lua->lua_sethook(target->state, countHook, Lua::maskCount, 1);
}

// Installs `handler` for real-time signal `offset` and gives the signal's number.
int installedSignal(int offset, void (*handler)(int)) {
    const int number = SIGRTMIN + offset;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    return number;
}

int pokeSignal() {
    static const int signal = installedSignal(7, poke);
    return signal;
}

// A request to stop every run (ScriptRunsStopped) reaches the innermost run of each thread that has
// run a script, trusted or not, the same way: a signal whose handler sets the hook to run at once.
std::atomic<int>& stopRequests = ScriptRunsStopped::requests;
__attribute__((tls_model("initial-exec"))) thread_local constinit std::atomic<RunBound::Target*> stopTarget{nullptr};

static_assert(std::atomic<int>::is_always_lock_free);

void stopPoke(int) {
    if (RunBound::Target* target = stopTarget.load(std::memory_order_relaxed))
        target->lua->lua_sethook(target->state, countHook, Lua::maskCount, 1);
}

int stopSignal() {
    static const int signal = installedSignal(8, stopPoke);
    return signal;
}

// The threads that have run a script and still live: those a stop request signals, and those
// the run watch looks at.
class ScriptThreadEntry;
std::mutex scriptThreadsLock;
std::vector<ScriptThreadEntry*> scriptThreads;

// A run that goes on and on is told in the log, since nothing else says why its frame does not
// come: a script file has no deadline, and a plain Lua loop that LuaJIT runs as machine code
// hears no request to stop. A thread of its own looks at the threads in a run now and then, and
// sleeps while none is. Never destroyed: the thread outlives the static objects.
struct RunWatch {
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> sleeping{true}; // set under the lock, read by runs without it
    std::atomic<long long> noticeAfter{std::chrono::milliseconds(longRunNotice).count()}; // ms
};
RunWatch& runWatch() {
    static RunWatch* const watch = new RunWatch;
    return *watch;
}
void watchRuns();

class ScriptThreadEntry {
public:
    ScriptThreadEntry() : id_(gettid()), handle_(pthread_self()) {
        stopSignal();
        static const bool watching = [] {
            std::thread(watchRuns).detach();
            return true;
        }();
        (void)watching;
        const std::lock_guard lock(scriptThreadsLock);
        scriptThreads.push_back(this);
    }
    ~ScriptThreadEntry() {
        const std::lock_guard lock(scriptThreadsLock);
        std::erase(scriptThreads, this);
    }
    // The thread's outermost run begins and ends. The watch, asleep, must see a run that began
    // after its last look: the run says it is in first and then looks at the watch, the watch
    // says it sleeps first and then looks at the runs (both in one total order).
    void beginRun() {
        runs_.store(runs_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        inRun_.store(true);
        if (runWatch().sleeping.load()) wakeWatch();
    }
    void endRun() { inRun_.store(false, std::memory_order_relaxed); }

    pid_t id() const { return id_; }
    bool inRun() const { return inRun_.load(); }
    // The watch's look, under scriptThreadsLock: whether the thread is in a run, and its name
    // when that run has now lasted `noticeAfter` and was not told yet.
    bool look(std::chrono::steady_clock::time_point now, std::chrono::milliseconds noticeAfter, std::string& told) {
        if (!inRun_.load()) return false;
        const std::uint32_t runs = runs_.load(std::memory_order_relaxed);
        if (runs != seenRuns_) {
            seenRuns_ = runs;
            seenSince_ = now;
            toldRun_ = false;
        } else if (!toldRun_ && now - seenSince_ >= noticeAfter) {
            toldRun_ = true;
            char name[16] = "?";
            pthread_getname_np(handle_, name, sizeof name);
            told = name;
        }
        return true;
    }

private:
    static void wakeWatch() {
        RunWatch& watch = runWatch();
        {
            const std::lock_guard lock(watch.lock);
            if (!watch.sleeping.load()) return;
            watch.sleeping.store(false);
        }
        watch.wake.notify_one();
    }

    pid_t id_;
    pthread_t handle_;
    std::atomic<std::uint32_t> runs_{0}; // outermost runs begun; written by the thread only
    std::atomic<bool> inRun_{false};
    // The watch's own, under scriptThreadsLock.
    std::uint32_t seenRuns_ = 0;
    std::chrono::steady_clock::time_point seenSince_{};
    bool toldRun_ = false;
};
thread_local ScriptThreadEntry scriptThreadEntry;

void watchRuns() {
    RunWatch& watch = runWatch();
    for (;;) {
        {
            std::unique_lock lock(watch.lock);
            watch.wake.wait(lock, [&] { return !watch.sleeping.load(); });
        }
        const std::chrono::milliseconds noticeAfter(watch.noticeAfter.load(std::memory_order_relaxed));
        std::this_thread::sleep_for(
            std::clamp(noticeAfter / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000)));
        std::vector<std::string> told;
        const auto lookAtRuns = [&] {
            bool any = false;
            const auto now = std::chrono::steady_clock::now();
            const std::lock_guard lock(scriptThreadsLock);
            for (ScriptThreadEntry* entry : scriptThreads) {
                std::string name;
                if (entry->look(now, noticeAfter, name)) any = true;
                if (!name.empty()) told.push_back(std::move(name));
            }
            return any;
        };
        if (!lookAtRuns()) {
            {
                const std::lock_guard lock(watch.lock);
                watch.sleeping.store(true);
            }
            // A run that began after the look above found the watch awake and did not wake it.
            if (lookAtRuns()) {
                const std::lock_guard lock(watch.lock);
                watch.sleeping.store(false);
            }
        }
        for (const std::string& name : told)
            System::Log::warn("Plugin::RunBound",
                              "a script has run for %lld seconds on the thread \"%s\" and goes on; what it draws "
                              "waits for it. A script file that never ends stops when the program closes.",
                              static_cast<long long>(noticeAfter.count() / 1000), name);
    }
}

// The thread's timer, made at its first bounded run and deleted with the thread.
class DeadlineTimer {
public:
    ~DeadlineTimer() {
        if (made_) timer_delete(timer_);
    }
    // Fires at the time (CLOCK_MONOTONIC, as steady_clock counts); the epoch stops it.
    void set(std::chrono::steady_clock::time_point when) {
        if (!made_) {
            struct sigevent event {};
            event.sigev_notify = SIGEV_THREAD_ID;
            event.sigev_signo = pokeSignal();
            event._sigev_un._tid = gettid();
            if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
            made_ = true;
        }
        struct itimerspec spec {};
        const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
        spec.it_value.tv_sec = static_cast<time_t>(since / 1000000000);
        spec.it_value.tv_nsec = static_cast<long>(since % 1000000000);
        timer_settime(timer_, TIMER_ABSTIME, &spec, nullptr);
    }

private:
    timer_t timer_{};
    bool made_ = false;
};
thread_local DeadlineTimer deadlineTimer;

// From now on every instruction fails, so code that catches the error with pcall cannot go on: its
// own next instruction raises outside the pcall.
[[noreturn]] void stop(lua_State* state) {
    bound.exceeded = true;
    bound.lua->lua_sethook(state, countHook, Lua::maskCount, 1);
    bound.lua->luaL_error(state, "script stopped: it ran too long.");
    __builtin_unreachable();
}

void countHook(lua_State* state, lua_Debug*) {
    if (const char* why = ScriptRunsStopped::reason(); why && bound.lua) {
        bound.lua->lua_sethook(state, countHook, Lua::maskCount, 1);
        bound.lua->luaL_error(state, "%s", why);
    }
    // Lua 5.1 keeps hooks per coroutine: one that project text made may be resumed by a later run.
    if (!bound.bounded) return;
    const Lua::Api& lua = *bound.lua;
    if (bound.exceeded || ++bound.ticks > tickLimit || std::chrono::steady_clock::now() >= bound.deadline) stop(state);
    if (stackLow()) lua.luaL_error(state, "C stack overflow");
    if (bound.memory) {
        if (bound.memory->overLimit())
            lua.luaL_error(state, "%s", memoryStopText(bound.memory->limit.load(std::memory_order_relaxed)));
        // A script function that a Lua error left did not arm the state again.
        bound.memory->armed = true;
    }
    // The step of a coroutine made while an earlier run was stopping.
    if (lua.lua_gethookcount(state) != hookStep) lua.lua_sethook(state, countHook, Lua::maskCount, hookStep);
}

} // namespace

const char* memoryStopText(std::size_t limit) {
    // No destructor: a Lua error may leave the frame that asked for it.
    thread_local char text[96];
    std::snprintf(text, sizeof text, "script stopped: it used more memory than allowed (%d MB).",
                  static_cast<int>(limit >> 20));
    return text;
}

void StateMemory::attach(const Lua::Api& lua, lua_State* state) {
    original_ = lua.lua_getallocf(state, &originalData_);
    used = static_cast<std::size_t>(lua.lua_gc(state, Lua::gcCount, 0)) * 1024 +
           static_cast<std::size_t>(lua.lua_gc(state, Lua::gcCountBytes, 0));
    lua.lua_setallocf(state, &allocate, this);
}

void StateMemory::detach(const Lua::Api& lua, lua_State* state) {
    if (original_) lua.lua_setallocf(state, original_, originalData_);
    original_ = nullptr;
}

void* StateMemory::allocate(void* data, void* block, std::size_t oldSize, std::size_t newSize) {
    auto* memory = static_cast<StateMemory*>(data);
    const std::size_t old = block ? oldSize : 0;
    // Freeing and shrinking always succeed, as the runtime relies on.
    if (newSize > old && memory->armed) {
        const std::size_t most = memory->limit.load(std::memory_order_relaxed);
        if (most != 0 && memory->used - old + newSize > most) return nullptr;
    }
    void* result = memory->original_(memory->originalData_, block, oldSize, newSize);
    if (result || newSize == 0) memory->used = memory->used - old + newSize;
    return result;
}

void ensureStackFloor() {
    if (stackFloor) return;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0;
    pthread_attr_destroy(&attributes);
    if (!known || size == 0) return;
    // A quarter of the stack (at least 256 KB) stays free below the floor: the hook looks every
    // thousand instructions, and the runtime's own functions between two looks take their frames.
    constexpr std::size_t mib = std::size_t{1} << 20;
    const std::size_t usable = std::min(size, 64 * mib);
    const char* top = static_cast<const char*>(low) + size;
    stackFloor = top - usable + std::max(usable / 4, mib / 4);
}

RunBound::RunBound(const Lua::Api& lua, lua_State* state, StateMemory& memory, bool bounded)
    : lua_(lua),
      state_(state),
      memory_(memory),
      savedArmed_(memory.armed),
      savedResumes_(nestedResumes),
      saved_(bound) {
    ensureStackFloor();
    nestedResumes = 0;
    bound = State{};
    bound.lua = &lua;
    bound.memory = &memory;
    bound.bounded = bounded;
    bound.stepsLeft = hookStep;
    if (bounded) {
        bound.deadline = std::chrono::steady_clock::now() + runDeadline;
        // A run inside another's ends by the outer deadline at the latest.
        if (saved_.bounded) bound.deadline = std::min(bound.deadline, saved_.deadline);
        lua.lua_sethook(state, countHook, Lua::maskCount, hookStep);
        target_ = {&lua, state};
        deadlineTimer.set(bound.deadline);
    }
    savedTarget_ = pokeTarget.exchange(bounded ? &target_ : nullptr);
    // Registered before the request is looked at: a stop either finds this thread or is seen here.
    if (!saved_.lua) scriptThreadEntry.beginRun();
    stopTarget_ = {&lua, state};
    savedStopTarget_ = stopTarget.exchange(&stopTarget_);
    if (stopRequests.load() > 0 || ScriptRunsStopped::editRequests.load() > 0)
        lua.lua_sethook(state, countHook, Lua::maskCount, 1);
    memory.armed = true;
    runningMemory = &memory;
    runningApi = &lua;
}

RunBound::~RunBound() {
    // No poke may reach this run's state once its hook is taken away.
    pokeTarget.store(savedTarget_);
    stopTarget.store(savedStopTarget_);
    // A trusted run that a stop request reached leaves no hook behind, unless the outer run of the
    // thread is bounded and wants its own (its hook puts its step back).
    if (!bound.bounded && !saved_.bounded && lua_.lua_gethookcount(state_) == 1)
        lua_.lua_sethook(state_, nullptr, 0, 0);
    // Back in a bounded run the timer is set again, also after an unbounded run inside it, during
    // which a poke at the deadline found no target: a deadline passed meanwhile pokes at once.
    if (bound.bounded || saved_.bounded)
        deadlineTimer.set(saved_.bounded ? saved_.deadline : std::chrono::steady_clock::time_point{});
    memory_.armed = savedArmed_;
    if (bound.bounded) lua_.lua_sethook(state_, nullptr, 0, 0);
    if (!saved_.lua) scriptThreadEntry.endRun();
    bound = saved_;
    runningMemory = saved_.memory;
    runningApi = saved_.lua;
    nestedResumes = savedResumes_;
}

ScriptRunsStopped::ScriptRunsStopped() {
    stopRequests.fetch_add(1);
    const int signal = stopSignal();
    const std::lock_guard lock(scriptThreadsLock);
    for (const ScriptThreadEntry* thread : scriptThreads) tgkill(getpid(), thread->id(), signal);
}

bool ScriptRunsStopped::askForEdit() {
    const int signal = stopSignal();
    {
        const std::lock_guard lock(scriptThreadsLock);
        // An edit that waits for a render drawing no script has nothing to stop.
        if (std::none_of(scriptThreads.begin(), scriptThreads.end(),
                         [](const ScriptThreadEntry* thread) { return thread->inRun(); }))
            return false;
        // Counted before the signals: a run that begins now either finds it or is signalled.
        editRequests.fetch_add(1);
        for (const ScriptThreadEntry* thread : scriptThreads) tgkill(getpid(), thread->id(), signal);
    }
    System::Log::info("Plugin::RunBound", "an edit waits for a render that runs a script: the running scripts are "
                                          "asked to stop.");
    return true;
}

void ScriptRunsStopped::withdrawForEdit() { editRequests.fetch_sub(1); }

void setLongRunNotice(std::chrono::milliseconds after) {
    runWatch().noticeAfter.store(after.count(), std::memory_order_relaxed);
}

ScriptRunsStopped::~ScriptRunsStopped() { stopRequests.fetch_sub(1); }

void chargeInstructions(lua_State* state, std::size_t instructions) {
    if (!bound.bounded) return;
    bound.stepsLeft -= static_cast<long long>(std::min<std::size_t>(instructions, std::size_t{1} << 40));
    if (bound.stepsLeft > 0) return;
    const long long ticks = -bound.stepsLeft / hookStep + 1;
    bound.ticks += ticks;
    bound.stepsLeft += ticks * hookStep;
    if (bound.exceeded || bound.ticks > tickLimit || std::chrono::steady_clock::now() >= bound.deadline) stop(state);
}

} // namespace Plugin
