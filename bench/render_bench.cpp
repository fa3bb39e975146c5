// bench_render --project FILE.lmp2 [--scene N] [--frames N] [--out FILE.avi] [--threads N]
//
// Renders a project the way file output does, with the editor's own services and no window, and
// prints as its last line "frames=N seconds=S fps=F": the frames written and the time from the
// job's start to its end. Without --out the job fetches every frame as the AVI writer does (BGRX,
// straight alpha) and the frame's audio as 16-bit samples, and drops them; with --out the AVI
// writer writes the file with its settings from the main ini. Exit codes: 0 done, 1 failed (the
// project, the scene or the job), 2 no AVI writer.
#include "app/program_entry.h"
#include "app/startup_sequence.h"
#include "effect/effect_context.h"
#include "foundation/event_service.h"
#include "foundation/exception.h"
#include "foundation/file_name.h"
#include "foundation/format.h"
#include "foundation/large_pages.h"
#include "foundation/log.h"
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "io/output_file.h"
#include "io/output_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"

#include <glib.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

using EditServiceInstance = System::Service<Edit::EditService>;

struct Options {
    std::string project;
    int scene = 0;
    std::optional<int> frames;
    std::optional<std::string> out;
    std::optional<int> threads;
};

constexpr const char* usage =
    "usage: bench_render --project FILE.lmp2 [--scene N] [--frames N] [--out FILE.avi] [--threads N]\n";

bool parseNumber(std::string_view text, int minimum, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= minimum;
}

// False (with the reason on standard error) when the command line does not read.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "bench_render: %s needs a value\n", argv[i]);
            return false;
        }
        const std::string_view value = argv[++i];
        int number = 0;
        if (name == "--project") {
            options.project = value;
        } else if (name == "--out") {
            options.out = std::string(value);
        } else if (name == "--scene" && parseNumber(value, 0, number)) {
            options.scene = number;
        } else if (name == "--frames" && parseNumber(value, 1, number)) {
            options.frames = number;
        } else if (name == "--threads" && parseNumber(value, 1, number)) {
            options.threads = number;
        } else {
            std::fprintf(stderr, "bench_render: bad argument %s %s\n", argv[i - 1], argv[i]);
            return false;
        }
    }
    if (options.project.empty()) {
        std::fprintf(stderr, "bench_render: --project is missing\n");
        return false;
    }
    return true;
}

// Boxes go to standard error. An error shown while the job runs (an effect that failed to render,
// say) makes the run a failure: its frames are not what the project shows.
class StandardErrorBox : public System::MessageBox {
public:
    Result show(const Request& request) override {
        std::fprintf(stderr, "bench_render: %s\n", request.text.c_str());
        if (request.icon == Icon::Error) ++errors;
        return request.defaultResult;
    }
    int errors = 0; // main thread
};

// Fetches what the AVI writer fetches for each frame of the range, and drops it.
class DiscardingJob : public Plugin::OutputFile {
public:
    explicit DiscardingJob(Plugin::OutputService& service) : OutputFile(service, "(discarded)", false) {}

    bool save() override {
        progress.total = std::max(frameCount, 0);
        Media::RawAudioBuffer audio;
        for (int i = 0; i < frameCount; ++i) {
            if (abortFlag) return false;
            const int frame = startFrame + i;
            if (!getVideoFrame(frame, Media::DxgiFormat::B8G8R8X8Unorm, 1)) {
                System::Log::error("bench_render", "frame %d was not rendered.", frame);
                missingFrame = frame;
                return false;
            }
            // The frame's samples; until the audio worker renders audio none come, which the
            // writer takes as silence.
            const std::int64_t first = frameAudioStart(frame);
            getAudioSamples(audio, first, int(frameAudioStart(frame + 1) - first), Media::AudioFormat::Pcm);
            progress.done = i + 1;
        }
        return true;
    }

    std::atomic<int> missingFrame{-1};
};

// The cores the process may run on (taskset narrows them), at least one.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string absolutePath(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

// The saver that writes AVI files, when there is one.
Plugin::OutputPlugin* findAviWriter(Plugin::OutputService& output) {
    for (const auto& saver : output.plugins())
        if (System::FileName::findFilterIndex(saver->fileFilter, "a.avi") > 0) return saver.get();
    return nullptr;
}

// Loads the project and prepares its scene; false with the reason on standard error. A project
// that loads with errors (objects dropped) is not the one asked for.
bool prepareScene(const Options& options, const StandardErrorBox& box) {
    auto& edit = EditServiceInstance::get();
    if (!edit.loadProject(absolutePath(options.project), false, false)) {
        std::fprintf(stderr, "bench_render: the project could not be loaded: %s\n", options.project.c_str());
        return false;
    }
    // The reader tells of dropped objects through the main loop.
    System::Service<Event::EventService>::get().dispatchPending();
    if (box.errors > 0) {
        std::fprintf(stderr, "bench_render: the project loaded with errors: %s\n", options.project.c_str());
        return false;
    }
    if (!edit.project.findScene(options.scene)) {
        std::fprintf(stderr, "bench_render: the project has no scene %d\n", options.scene);
        return false;
    }
    Edit::UpdateSection section;
    edit.beginUpdateSection(section);
    edit.setCurrentScene(options.scene);
    auto scene = edit.getCurrentScene();
    scene->frameRangeStart = options.frames ? 0 : -1;
    scene->frameRangeEnd = options.frames ? *options.frames - 1 : -1;
    edit.endUpdateSection(section);
    return true;
}

// Runs the job to its end with the main loop serving the event commands; answers the exit code
// and prints the result line.
int runJob(Plugin::OutputService& output, const std::shared_ptr<Plugin::OutputFile>& job, const StandardErrorBox& box) {
    const int errorsBefore = box.errors;
    if (!output.startJob(job)) {
        std::fprintf(stderr, "bench_render: the job did not start\n");
        return 1;
    }
    const std::int64_t start = job->progress.startTick;
    while (output.runningJob()) g_main_context_iteration(nullptr, TRUE);
    const double seconds = double(output.now() - start) / 1000.0;
    const int frames = job->progress.done;
    if (auto* discarding = dynamic_cast<DiscardingJob*>(job.get()); discarding && discarding->missingFrame >= 0)
        std::fprintf(stderr, "bench_render: frame %d was not rendered\n", discarding->missingFrame.load());
    const double fps = seconds > 0 ? frames / seconds : 0.0;
    std::printf("%s\n", System::format("frames=%d seconds=%.3f fps=%.3f", frames, seconds, fps).c_str());
    std::fflush(stdout);
    if (box.errors != errorsBefore) std::fprintf(stderr, "bench_render: errors were shown while the job ran\n");
    return output.lastResult() == Plugin::OutputService::JobResult::Complete && box.errors == errorsBefore ? 0 : 1;
}

int runBench(const Options& options, const StandardErrorBox& box) {
    if (!prepareScene(options, box)) return 1;
    auto& output = Plugin::OutputService::get();
    std::shared_ptr<Plugin::OutputFile> job;
    if (options.out) {
        auto* writer = findAviWriter(output);
        if (!writer) {
            std::fprintf(stderr, "AVI writer not available\n");
            return 2;
        }
        // The path stands in for the save dialog.
        const std::string path = absolutePath(*options.out);
        output.seams.saveFileDialog = [path](std::string& chosen, const System::FileFilter&, Plugin::OutputPlugin*) {
            chosen = path;
            return true;
        };
        job = writer->createOutputFile(output);
        if (!job) {
            std::fprintf(stderr, "bench_render: the AVI writer made no job\n");
            return 1;
        }
    } else {
        job = std::make_shared<DiscardingJob>(output);
    }
    return runJob(output, job, box);
}

} // namespace

int main(int argc, char** argv) {
    // As the editor starts: its frame buffers on large pages.
    System::startWithLargePages(argv);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(usage, stderr);
        return 1;
    }
    // The software renderer reads its thread count when the GPU starts. By default one thread per
    // core this process may run on: more would only take turns on the same cores.
    const unsigned threads = options.threads ? unsigned(*options.threads) : usableCores();
    ::setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);

    auto box = std::make_shared<StandardErrorBox>();
    System::MessageBox::install(box);
    App::ProgramState state;
    state.windowless = true;
    App::StartupSequence sequence;
    App::addProgramSteps(sequence, state);
    try {
        sequence.build();
    } catch (...) {
        std::fprintf(stderr, "bench_render: the services did not start: %s\n", System::exceptionText().c_str());
        return 1;
    }
    int code = 1;
    try {
        code = runBench(options, *box);
        EditServiceInstance::get().resetProject();
    } catch (...) {
        std::fprintf(stderr, "bench_render: %s\n", System::exceptionText().c_str());
        code = 1;
    }
    try {
        sequence.release();
    } catch (...) {
        std::fprintf(stderr, "bench_render: %s\n", System::exceptionText().c_str());
    }
    return code;
}
