// The waveform cache as the editor's own start-up builds it: whether it may compute follows the
// current scene's playing flag, not whichever player happens to run.
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"

#include <gtest/gtest.h>

namespace {

namespace X = TestSupport::X;

class WaveformWiring : public X::DisplayTest {};

TEST_F(WaveformWiring, ComputesOnlyWhileTheCurrentSceneDoesNotPlay) {
    TestSupport::InProcessProgram program;
    auto* waveforms = Cache::findWaveformCache();
    ASSERT_TRUE(waveforms);
    auto scene = System::Service<Edit::EditService>::get().getCurrentScene();
    ASSERT_TRUE(scene);
    ASSERT_FALSE(Render::RenderService::get().player.isPlaying());
    EXPECT_TRUE(Cache::canLoadWaveform(*waveforms));
    // The scene plays (as the player marks it) although this player does not.
    scene->playing = true;
    EXPECT_FALSE(Cache::canLoadWaveform(*waveforms));
    scene->playing = false;
    EXPECT_TRUE(Cache::canLoadWaveform(*waveforms));
}

} // namespace
