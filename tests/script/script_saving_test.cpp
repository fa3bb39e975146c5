// A script knows from the first frame of a file output job that the job runs.
#include "io/output_service.h"
#include "tests/io/output_fakes.h"
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <string>
#include <vector>

namespace {

class ScriptSaving : public TestSupport::OutputServiceFixture {
protected:
    struct Host : ScriptTest::ScriptHost {
        void TestBody() override {}
        using ScriptHost::run;
        using ScriptHost::script;
    };
};

// Keeps the calling thread, and the threads it starts, on the one processor it runs on: the
// output worker then starts its task while the starting thread is still inside the start.
class OneProcessor {
public:
    OneProcessor() {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof saved_, &saved_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t saved_;
};

TEST_F(ScriptSaving, GetinfoSavingHoldsFromTheFirstFrameOfAJobToItsEnd) {
    OneProcessor oneProcessor;
    Host host;
    std::shared_ptr<TestSupport::FakeSaver> saver;
    Plugin::OutputService::Phases phases;
    phases.builtinSavers = [&saver](Plugin::OutputService& s) {
        saver = s.registerPlugin<TestSupport::FakeSaver>("fake");
    };
    auto fake = std::make_unique<TestSupport::FakeOutputSource>();
    fake->scene.rate = 30;
    fake->scene.scale = 1;
    fake->scene.lastFrame = 29;
    auto& output = Plugin::OutputService::acquire(phases, std::move(fake), &events);
    struct Release {
        ~Release() { Plugin::OutputService::release(); }
    } release;
    installShell(output);
    auto file = host.script("luaJIT");
    // The job's first frame runs the script at once on the output worker; every start must show it.
    saver->body = [&](TestSupport::ScriptedJob&) {
        host.run(*file, "record(tostring(obj.getinfo('saving')))");
        return true;
    };
    constexpr int jobs = 20;
    for (int k = 0; k < jobs; ++k) {
        output.outputFile(0);
        output.worker().waitTasks();
        events.dispatchPending();
    }
    host.run(*file, "record(tostring(obj.getinfo('saving')))");
    std::vector<std::string> expected(jobs, "true");
    expected.push_back("false");
    EXPECT_EQ(ScriptTest::recorded(), expected);
}

} // namespace
