#pragma once
// The registry of savers and the runner of the one file output job that may exist at a time. The
// file menu lists the savers; choosing one calls outputFile with its index. The job's save() runs
// on the worker "OutputFileWorker" while the main window shows the progress in its footer, takes
// no input but Escape and close requests (which offer to abort), and at the end the job's task
// posts event command 7, on which the main thread ends the job (outputFileEnd).
//
// Main thread, except where a member says otherwise.
#include "foundation/main_ini.h"
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "foundation/sync.h"
#include "foundation/worker_thread.h"
#include "io/output_file.h"
#include "io/output_plugin.h"
#include "io/output_source.h"
#include "io/plugin_registration.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace Event {
class EventService;
}

namespace Plugin {

class OutputService {
public:
    using PluginList = std::vector<std::shared_ptr<OutputPlugin>>;

    // What the constructor registers, in this order. An empty phase registers nothing.
    struct Phases {
        // The built-in savers: AVI, PNG, JPEG.
        std::function<void(OutputService&)> builtinSavers;
        // Each native plug-in library "%Plugin%/*.lmo2", given its full path.
        std::function<void(OutputService&, const std::string& path)> nativePlugin;
        // Each older 32-bit plug-in "%Plugin%/*.lmo", given its bare file name.
        std::function<void(OutputService&, const std::string& fileName)> pipe32Plugin;
    };

    // What the service asks of the window and the desktop. The window's wiring installs each
    // piece; an empty piece answers as a cancelled dialog or does nothing (headless runs, tests).
    struct Seams {
        // The save dialog with the filters; with a saver given, its setting row. True with the
        // chosen path in `path`.
        std::function<bool(std::string& path, const System::FileFilter& filter, OutputPlugin* settingSaver)>
            saveFileDialog;
        // Disables the window's input, handing Escape presses and close requests to the filter,
        // or enables it again (the filter is then empty).
        std::function<void(bool enabled, std::function<bool(bool closeRequest)> filter)> setInputEnabled;
        // The footer: a busy text (translated there), a detail and a fraction; the empty text clears it.
        std::function<void(std::string_view text, const std::string* detail, float fraction)> footerProgress;
        // The progress timer in the window's table of handles; the callback runs on the main thread.
        std::function<void(Sync::Timer& timer, std::function<void()> callback)> registerTimer;
        std::function<void(Sync::Timer& timer)> unregisterTimer;
        // The desktop's completion notice, taken down after `timeoutMs` or by closeNotice.
        std::function<void(const std::string& title, const std::string& text, int timeoutMs)> showNotice;
        std::function<void()> closeNotice;
        // Monotonic milliseconds; the steady clock when empty.
        std::function<std::int64_t()> clock;
    };

    // How the last job ended.
    enum class JobResult { None, Complete, Cancel, Failed };

    // The program's phases: the built-in savers and plug-in loaders land here as they come.
    static Phases builtinPhases();

    // Starts the worker, creates the progress timer, builds both caches (limit 0), then registers
    // the savers of every phase. The source answers the scene and renders; events (may be null)
    // receives the handler of command 7 and the exit listener that ends a running job.
    OutputService(const Phases& phases, std::unique_ptr<OutputSource> source, Event::EventService* events);
    // Ends a running job first (abort, wait, end), then stops the caches before the worker.
    ~OutputService();
    OutputService(const OutputService&) = delete;
    OutputService& operator=(const OutputService&) = delete;

    static OutputService& acquire(const Phases& phases, std::unique_ptr<OutputSource> source,
                                  Event::EventService* events) {
        return System::Service<OutputService>::acquire(phases, std::move(source), events);
    }
    static void release() { System::Service<OutputService>::release(); }
    static OutputService& get() { return System::Service<OutputService>::get(); }
    static bool exists() { return System::Service<OutputService>::exists(); }

    // Creates a saver of class T and registers it: logged, appended, given the next index as its
    // default "order" and its group loaded. A saver whose creation throws is reported in an error
    // box with its class name and left out; empty is answered then. Used by the phases.
    template <typename T, typename... Args>
    std::shared_ptr<T> registerPlugin(Args&&... args);

    // Starts a job with the saver at `index`; throws "not found output plugin." for a bad index.
    // Does nothing while a job runs or when the user cancels the saver's dialog.
    void outputFile(int index);
    // Runs a job made elsewhere (outputFile's saver, a benchmark): logs the start, queues its save
    // on the worker, disables the window's input and starts the progress display. False, with
    // nothing done, while another job runs.
    bool startJob(std::shared_ptr<OutputFile> job);
    // Event command 7: waits for the worker and both render workers, empties the caches, stops
    // the progress display, enables input and logs how the job ended; the completion notice for
    // a complete job with its notify flag. Nothing without a job.
    void outputFileEnd();
    // Sees an Escape press or a close request while a job runs: after the user agreed, the job's
    // abort flag is set. The question closes by itself when the job ends while it is open.
    // Answers false always (the window drops the input anyway).
    bool abortFilter(bool closeRequest);
    // At program exit: the running job is aborted, waited for and ended before anything it uses
    // goes away.
    void endRunningJob();

    const PluginList& plugins() const { return plugins_; }
    const Phases& phases() const { return phases_; }
    // The running job, or null; read by other threads (the waveform cache, scripts).
    OutputFile* runningJob() const { return running_.load(); }
    JobResult lastResult() const { return lastResult_; }

    OutputSource& source() { return *source_; }
    OutputFrameCache& frameCache() { return frameCache_; }
    OutputAudioCache& audioCache() { return audioCache_; }
    Worker::WorkerThread& worker() { return worker_; }
    std::int64_t now() const;

    Seams seams;

private:
    void registerPluginFolder(const std::string& pattern, bool fullPaths,
                              const std::function<void(OutputService&, const std::string&)>& registerOne);
    void addRegistered(std::shared_ptr<OutputPlugin> plugin);
    static void reportRegistrationFailure(const std::type_info& type, const std::string& reason);
    void showCompletionNotice();

    Setting::MainIniReference mainIni_; // the savers' groups save into it
    Phases phases_;
    std::unique_ptr<OutputSource> source_;
    Event::EventService* events_;
    int count_ = 0;
    PluginList plugins_;
    Worker::WorkerThread worker_{"OutputFileWorker"};
    std::atomic<OutputFile*> running_{nullptr};
    std::shared_ptr<OutputFile> runningHandle_;
    // Set by the job's task before it posts command 7: save() threw or reported a failure.
    std::atomic<bool> jobFailed_{false};
    // Set by the job's task once save() returned: an abort asked for after it comes too late.
    std::atomic<bool> jobWritten_{false};
    // The open abort question, taken back when the job ends while the user is asked.
    std::shared_ptr<System::MessageBox::Withdrawal> abortQuestion_;
    JobResult lastResult_ = JobResult::None;
    Sync::Timer timer_;
    // Destroyed before the worker: a job still running then has been ended already.
    OutputFrameCache frameCache_;
    OutputAudioCache audioCache_;
    // Exit listeners hold it weakly, so that they do nothing once the service is gone.
    std::shared_ptr<OutputService*> self_;
    bool noticeListenerAdded_ = false;
};

template <typename T, typename... Args>
std::shared_ptr<T> OutputService::registerPlugin(Args&&... args) {
    auto plugin = buildPlugin<T>(reportRegistrationFailure, std::forward<Args>(args)...);
    if (plugin) addRegistered(plugin);
    return plugin;
}

} // namespace Plugin
