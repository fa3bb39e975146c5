/*
 * Keeps the list of savers and runs one output job at a time. A job is made through a saver's save
 * dialog, written by the worker thread, and finished on the main thread when the worker's end
 * event calls outputFileEnd(). Window, timer, footer and notice are reached through seams, most of
 * which are tested before use. The main thread and the worker share the atomic job pointer, the
 * job's abort flag and the failed and written marks; the shared handle keeps the job alive until
 * its end has been handled.
 */
#include "io/output_service.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/format.h"
#include "foundation/hook.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/string_util.h"
#include "foundation/translate_service.h"
#include "io/builtin_savers.h"
#include "io/external_output_plugin.h"
#include "io/output_pipe32.h"

#include <chrono>

namespace Plugin {
namespace {

constexpr std::uint32_t progressInterval = 500; // ms
constexpr int noticeTimeout = 5000; // ms

// The saver phases and the window seams that the program's wiring fills when it builds the service.
template <auto member>
bool outputPhase() {
    using Instance = System::Service<OutputService>;
    // Without a service the probe answers false and does not ask for the instance.
    return Instance::exists() && static_cast<bool>(Instance::get().phases().*member);
}
const System::HookProbe outputHooks[] = {
    System::HookProbe{
        {"Plugin::OutputService::Seams", "window service and desktop notices", "no dialog, progress or notice"},
        [] {
            using Instance = System::Service<OutputService>;
            return Instance::exists() && static_cast<bool>(Instance::get().seams.saveFileDialog);
        }},
    System::HookProbe{
        {"Plugin::OutputService::Phases::builtinSavers", "AVI, PNG and JPEG savers", "no saver is listed"},
        outputPhase<&OutputService::Phases::builtinSavers>},
    System::HookProbe{
        {"Plugin::OutputService::Phases::nativePlugin", "native output plug-ins", "no \"*.lmo2\" plug-in is loaded"},
        outputPhase<&OutputService::Phases::nativePlugin>},
    System::HookProbe{
        {"Plugin::OutputService::Phases::pipe32Plugin", "32-bit output plug-in host", "no \"*.lmo\" plug-in is loaded"},
        outputPhase<&OutputService::Phases::pipe32Plugin>},
};

} // namespace

OutputService::Phases OutputService::builtinPhases() {
    Phases phases;
    phases.builtinSavers = registerBuiltinSavers;
    phases.nativePlugin = [](OutputService& service, const std::string& path) {
        service.registerPlugin<ExternalOutputPlugin>(path);
    };
    phases.pipe32Plugin = [](OutputService& service, const std::string& fileName) {
        service.registerPlugin<OutputPipe32>(fileName);
    };
    return phases;
}

// Savers are registered in a fixed sequence, built-in, native, then 32-bit, and that sequence
// gives both their index for outputFile() and their default order. The caches start with room for
// nothing, as each entry weighs 1, until a job sets its preload counts.
OutputService::OutputService(const Phases& phases, std::unique_ptr<OutputSource> source, Event::EventService* events)
    : phases_(phases), source_(std::move(source)), events_(events), self_(std::make_shared<OutputService*>(this)) {
    frameCache_.setLimit(0);
    audioCache_.setLimit(0);
    if (phases_.builtinSavers) phases_.builtinSavers(*this);
    if (phases_.nativePlugin) registerPluginFolder("%Plugin%/*.lmo2", true, phases_.nativePlugin);
    if (phases_.pipe32Plugin) registerPluginFolder("%Plugin%/*.lmo", false, phases_.pipe32Plugin);
    if (events_) {
        events_->outputFileEndHandler = [this] { outputFileEnd(); };
        // The listener stays in the event service's list after this service is gone, so it holds a
        // weak handle that then fails to lock, where a plain pointer would dangle.
        std::weak_ptr<OutputService*> self = self_;
        // Before the edit service's listener, which comes later: the job ends before the project
        // is written away.
        events_->exitListeners.add([self] {
            if (auto service = self.lock()) (*service)->endRunningJob();
        });
    }
}

OutputService::~OutputService() {
    try {
        // Comes first, while the worker, the source and the caches still work. Errors are logged
        // because an exception leaving a destructor would terminate the program.
        endRunningJob();
    } catch (...) {
        System::Log::error("Plugin::OutputService::~OutputService", "%s", System::exceptionText());
    }
    // From here on the exit listeners find nothing to lock and do nothing.
    self_.reset();
    if (events_) events_->outputFileEndHandler = nullptr;
    // Whatever a stopped job left queued must not run against the caches going now.
    worker_.stop();
}

// Native plug-ins are registered by full path, the 32-bit ones by bare file name, which their host
// looks up in the plug-in folder.
void OutputService::registerPluginFolder(const std::string& pattern, bool fullPaths,
                                         const std::function<void(OutputService&, const std::string&)>& registerOne) {
    for (const auto& path : listPluginFolder(pattern, fullPaths)) registerOne(*this, path);
}

void OutputService::reportRegistrationFailure(const std::type_info& type, const std::string& reason) {
    System::showErrorDialog(
        System::format("failed to register output plugin. [%s]\n\n%s", System::className(type), reason));
}

void OutputService::addRegistered(std::shared_ptr<OutputPlugin> plugin) {
    System::Log::info("Plugin::OutputService::registerPlugin", "register output plugin [%s]", plugin->name);
    plugins_.push_back(plugin);
    plugin->initializeConfig(count_++, *mainIni_);
}

std::int64_t OutputService::now() const {
    // A clock seam replaces the real time. Otherwise the steady clock is used, so setting the
    // system time does not disturb a job's elapsed time.
    if (seams.clock) return seams.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The index is the position in the registration list, not the saver's configured order.
void OutputService::outputFile(int index) {
    if (index < 0 || std::size_t(index) >= plugins_.size())
        throw System::buildMessageException("Plugin::OutputService::outputFile", "not found output plugin.");
    // Tested before the dialog, so that no path is asked for in vain; startJob() tests again
    // because the dialog lies in between.
    if (running_.load()) return;
    auto job = plugins_[std::size_t(index)]->createOutputFile(*this);
    if (!job) return;
    startJob(std::move(job));
}

bool OutputService::startJob(std::shared_ptr<OutputFile> job) {
    if (!job || running_.load()) return false;
    System::Log::info("Plugin::OutputService::outputFile", "export file start : %s", job->path);
    // Both marks are cleared before the task is queued, or the new job could be judged by the last
    // one's outcome.
    jobFailed_ = false;
    jobWritten_ = false;
    // Running before its task can start: the first frame's scripts already see the job.
    runningHandle_ = job;
    running_ = job.get();
    // The task holds its own share of the job, so the writer's object lives at least as long as
    // save() runs.
    worker_.addTask(0, [this, job] {
        bool saved = false;
        try {
            saved = job->save();
        } catch (...) {
            // The exception is handed to the event service instead of leaving the worker. `saved`
            // stays false, so without an abort the job counts as failed.
            Event::EventService::postException(Event::EventCommandType::ShowException, std::current_exception());
        }
        // An abort is no failure: the writer stopped because it was told to.
        jobFailed_ = !saved && !job->abortFlag.load();
        // Set after the failure mark and before the end event is posted: from here on a confirmed
        // abort question no longer turns the job into a cancelled one.
        jobWritten_ = true;
        Event::EventService::post(Event::EventCommandType::OutputFileEnd);
    });
    job->progress.startTick = now();
    source_->beginJob(job->scene);
    if (seams.setInputEnabled)
        seams.setInputEnabled(false, [this](bool closeRequest) { return abortFilter(closeRequest); });
    job->updateProgress();
    timer_.setInterval(progressInterval);
    // The callback looks the job up each time, so a tick that comes after the end finds null and
    // does nothing.
    if (seams.registerTimer)
        seams.registerTimer(timer_, [this] {
            if (auto* running = running_.load()) running->updateProgress();
        });
    return true;
}

// Called for Escape and close requests while a job runs. It answers false on every path, which
// drops the request; the one effect is that the abort flag may be set.
bool OutputService::abortFilter(bool) {
    // A share of its own keeps the job alive while the question is open, since outputFileEnd() may
    // release the service's handle meanwhile.
    auto job = runningHandle_;
    if (!job || job->abortFlag.load()) return false;
    // Nobody is there to answer once the program is told to end; the exit ends the job itself.
    if (System::isQuietExit()) return false;
    source_->stopPlayback();
    System::MessageBox::Request request;
    request.text = Translate::translate(Translate::Table::Message, "ファイル出力を中断しますか？");
    request.caption = std::string(System::programTitle);
    request.icon = System::MessageBox::Icon::Warning;
    request.buttons = System::MessageBox::Buttons::OkCancel;
    request.defaultResult = System::MessageBox::Result::Cancel;
    // The box runs a nested loop, in which the job may end: the end takes the question back.
    request.withdrawal = abortQuestion_ = std::make_shared<System::MessageBox::Withdrawal>();
    const auto answer = System::MessageBox::current().show(request);
    abortQuestion_.reset();
    // A writer that is through already wrote the whole file, which is what the user is told then.
    if (answer == System::MessageBox::Result::Ok && running_.load() == job.get() && !jobWritten_.load())
        job->abortFlag = true;
    return false;
}

void OutputService::outputFileEnd() {
    // The handle is empty when the end was already handled, as when endRunningJob() did it before
    // the worker's event arrived, and the second call then does nothing.
    auto job = runningHandle_;
    if (!job) return;
    if (auto question = abortQuestion_) question->withdraw();
    // The order matters: first the writer is through, then the frames and audio still being
    // rendered, and only then are the caches emptied, so that nothing is still at work for the job
    // when its entries go.
    worker_.waitTasks();
    source_->waitFrames();
    source_->waitAudio();
    frameCache_.clear();
    audioCache_.clear();
    // After the loads that the cache still ran, which may have expected a frame.
    source_->dropFramesAhead();
    timer_.clear();
    if (seams.unregisterTimer) seams.unregisterTimer(timer_);
    if (seams.footerProgress) seams.footerProgress("", nullptr, 0.0f);
    if (seams.setInputEnabled) seams.setInputEnabled(true, {});

    const char* text = "export file complete";
    // The abort is tested first, so a job that was told to stop is reported as cancelled whatever
    // save() returned.
    if (job->abortFlag.load()) {
        lastResult_ = JobResult::Cancel;
        text = "export file cancel";
    } else if (jobFailed_.load()) {
        // The writer's error was shown already; the file stays as far as it was written.
        lastResult_ = JobResult::Failed;
        text = "export file failed";
    } else {
        lastResult_ = JobResult::Complete;
        if (job->notifyFlag) showCompletionNotice();
    }
    System::Log::info("Plugin::OutputService::outputFileEnd", "%s", text);
    // Cleared last: until then startJob() refuses a new job, which therefore cannot meet
    // half-reset caches, timer or input.
    running_ = nullptr;
    runningHandle_.reset();
}

void OutputService::showCompletionNotice() {
    if (!seams.showNotice) return;
    // The exit listener is added with the first notice only; without the mark each finished job
    // would add another one.
    if (events_ && !noticeListenerAdded_) {
        noticeListenerAdded_ = true;
        std::weak_ptr<OutputService*> self = self_;
        events_->exitListeners.add([self] {
            if (auto service = self.lock())
                if ((*service)->seams.closeNotice) (*service)->seams.closeNotice();
        });
    }
    // Takes back the notice of an earlier job before the new one is shown.
    if (seams.closeNotice) seams.closeNotice();
    seams.showNotice(std::string(System::programTitle),
                     Translate::translate(Translate::Table::Message, "ファイル出力が完了しました"), noticeTimeout);
}

void OutputService::endRunningJob() {
    auto* job = running_.load();
    if (!job) return;
    // The flag only asks the writer to stop, so the wait lasts until its save() returns. The end
    // is then handled by a direct call, as the posted event may not be served any more while the
    // program exits.
    job->abortFlag = true;
    worker_.waitTasks();
    outputFileEnd();
}

} // namespace Plugin
