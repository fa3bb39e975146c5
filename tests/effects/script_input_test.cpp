// The custom-object source: the picture is what the script's run makes; a script error costs only
// that frame's picture and one warning; without a script host there is no picture.
#include "effect/script_runner.h"
#include "effects/script_input.h"
#include "media/resource_buffer.h"
#include "tests/captured_log.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Effect;

// Each run makes a 3 x 2 picture, or raises what the script would for code "error".
class PictureRunner : public ScriptRunner {
public:
    // Holds a reference to its runner and writes each run into the runner's lists, so the runner
    // has to outlive the instance. The tests keep to this by declaring the runner before the
    // source.
    class Instance : public ScriptInstance {
    public:
        explicit Instance(PictureRunner& runner) : runner_(runner) {}
        void setImage(ImageHandle image) override { image_ = std::move(image); }
        // Code and origin are recorded before the throw, so a failing run is listed too, and the
        // picture is set just when the run succeeds.
        void run(std::string_view code, ScriptOrigin origin) override {
            runner_.codes.emplace_back(code);
            runner_.origins.push_back(origin);
            if (code == "error") throw std::runtime_error("attempt to index a nil value");
            image_ = std::make_unique<Media::ResourceBuffer>(3, 2);
        }
        // Moves the picture out, so a second take without another run in between gives null.
        ImageHandle takeImage() override { return std::move(image_); }
        std::string message() const override { return {}; }

    private:
        PictureRunner& runner_;
        ImageHandle image_;
    };
    std::unique_ptr<ScriptInstance> createInstance(EffectBase&, EffectContext*) override {
        return std::make_unique<Instance>(*this);
    }
    std::vector<std::string> codes;
    std::vector<ScriptOrigin> origins;
};

class ScriptSource : public FilterTest::GpuFilter {
protected:
    void TearDown() override {
        // The runner is a local of the test body and is already gone here; the global pointer has
        // to be cleared before the next test can use it.
        setScriptRunner(nullptr);
        FilterTest::GpuFilter::TearDown();
    }
    // The prototype is a local and dies on return, so the instance handed back has to stand on its
    // own, with the record held through a shared pointer.
    static std::shared_ptr<EffectBase> scriptOf(const char* name, const char* code) {
        ScriptInput prototype(std::make_shared<const ScriptRecord>(ScriptRecord{.name = name, .text = code}));
        return prototype.createInstance();
    }
};

TEST_F(ScriptSource, AnInstanceIsACustomObjectSourceOfTheSameScript) {
    auto source = scriptOf("星", "obj.load('figure')");
    ASSERT_TRUE(source);
    EXPECT_EQ(FilterTest::describeHeader(*source), "星|1|1|1|カスタムオブジェクト");
    EXPECT_TRUE(dynamic_cast<ScriptInput*>(source.get()));
}

TEST_F(ScriptSource, TheRunsPictureIsTheObjectsImage) {
    PictureRunner runner;
    setScriptRunner(&runner);
    auto source = scriptOf("星", "obj.load('figure')");
    auto image = source->inputVideo(context);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3u);
    // One call of inputVideo makes one run, with the record's text passed on unchanged.
    EXPECT_EQ(runner.codes, (std::vector<std::string>{"obj.load('figure')"}));
    EXPECT_EQ(runner.origins, (std::vector{ScriptOrigin::ScriptFile})) << "a script file is trusted";
}

TEST_F(ScriptSource, AScriptErrorGivesOneWarningAndNoPicture) {
    PictureRunner runner;
    setScriptRunner(&runner);
    auto source = scriptOf("壊れた", "error");
    // Capturing starts after the source is made, so the counts below cover inputVideo alone.
    TestSupport::CapturedLog log;
    EXPECT_FALSE(source->inputVideo(context));
    const auto warnings = log.find("WARN", "Effect::ScriptInput::inputVideo");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "script exception: attempt to index a nil value");
    EXPECT_TRUE(log.find("ERROR").empty());
}

TEST_F(ScriptSource, WithoutAScriptHostThereIsNoPictureAndNoWarning) {
    auto source = scriptOf("星", "obj.load('figure')");
    TestSupport::CapturedLog log;
    EXPECT_FALSE(source->inputVideo(context));
    // The whole log has to be empty, not just free of warnings: a missing host is an ordinary
    // state here.
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
