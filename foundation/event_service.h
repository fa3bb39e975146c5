#pragma once
// The event board and the bridge to the main thread. Listener lists are added to and raised on
// the main thread. Other threads post event commands; they wait in one thread-safe first-in
// first-out queue that wakes the main loop's context and are run there in order, also while a
// nested loop (a modal box) runs.
#include "foundation/clipboard_image.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace Edit {
class Object;
}

namespace Event {

// An ordered list of callbacks, kept in the order they were added; there is no removal.
template <typename... Args>
class ListenerList {
public:
    using Callback = std::function<void(Args...)>;
    void add(Callback callback) { callbacks_.push_back(std::move(callback)); }
    // Calls every callback in order; an empty entry fails with std::bad_function_call.
    void raise(Args... args) const {
        for (const auto& callback : callbacks_) callback(args...);
    }
    std::size_t size() const { return callbacks_.size(); }

private:
    std::vector<Callback> callbacks_;
};

enum class EventCommandType : int {
    RenderNotify = 0, // list 6 with (1, argument)
    AudioLevelNotify = 1, // list 7 with (1, argument)
    CacheReady = 2, // list 8
    WorkerException = 3, // a failed worker task, reported on the main thread
    ShowException = 4, // exception box
    ShowError = 5, // error box with a posted text
    ClipboardImage = 6, // put an image on the clipboard
    OutputFileEnd = 7, // finish the file output job
};

// One posted command; the payload belongs to the main thread from the moment of posting.
struct EventCommand {
    int type = 0;
    std::int64_t argument = 0;
    std::exception_ptr error; // commands 3 and 4
    std::string text; // command 5
    std::shared_ptr<const System::ClipboardImage> image; // command 6
};

class EventService {
public:
    using ObjectHandle = std::shared_ptr<Edit::Object>;

    // Attaches the command queue to `context` (null: the default main context, which GTK runs).
    // The service becomes the target of post(); one service exists at a time.
    explicit EventService(GMainContext* context = nullptr);
    ~EventService();
    EventService(const EventService&) = delete;
    EventService& operator=(const EventService&) = delete;

    // Members are destroyed in reverse order, so list 15 goes first and list 0 last.
    ListenerList<int> frameListeners; // 0: the scene's current frame
    ListenerList<int, int> displayRangeListeners; // 1: the timeline's first visible frame and visible frame count
    ListenerList<int, int> rangeListeners; // 2: start and end (-1 = none)
    ListenerList<const ObjectHandle&> focusListeners; // 3: the focused object
    ListenerList<int> sectionListeners; // 4: the setting panel's section index
    ListenerList<int> sceneListeners; // 5: the scene number
    ListenerList<int, int> renderListeners; // 6: render task kind and an integer
    ListenerList<int, int> audioLevelListeners; // 7: render task kind and an integer
    ListenerList<> cacheListeners; // 8: a loaded media item is ready
    ListenerList<const ObjectHandle&> objectListeners; // 9: the changed object (empty: any)
    ListenerList<> layerListeners; // 10
    ListenerList<> selectionListeners; // 11
    ListenerList<> bookmarkListeners; // 12
    ListenerList<bool> playingListeners; // 13: true while playing
    ListenerList<> startListeners; // 14
    ListenerList<> exitListeners; // 15

    // What commands 6 and 7 call; installed by the clipboard and the output service on the main
    // thread. A command whose handler is missing is logged and dropped.
    std::function<void(const System::ClipboardImage&)> clipboardImageHandler;
    std::function<void()> outputFileEndHandler;

    // Runs one command on the main thread.
    void processEventCommandMessage(const EventCommand& command);

    // Queues a command for the main thread from any thread; false (and nothing queued) when no
    // service exists.
    static bool post(EventCommand command);
    static bool post(EventCommandType type, std::int64_t argument = 0);
    static bool postException(EventCommandType type, std::exception_ptr error);
    // The text for the error box; when nobody can take it (no service, or it is going), an ERROR
    // line of the place instead, so that no error is lost.
    static bool postError(std::string text, const char* place = "Event::EventService::postError");
    static bool postImage(std::shared_ptr<const System::ClipboardImage> image);

    // Runs the commands waiting now, in order; the main loop does this by itself, tests and
    // shutdown code call it directly. Main thread only.
    void dispatchPending();

private:
    friend struct CommandSource;
    void enqueue(EventCommand command);
    bool takeCommand(EventCommand& command);
    bool hasCommands();

    std::mutex queueMutex_;
    std::deque<EventCommand> queue_;
    GMainContext* context_ = nullptr;
    GSource* source_ = nullptr;
};

} // namespace Event
