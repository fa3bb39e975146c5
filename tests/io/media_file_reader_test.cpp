/*
 * Each test makes a small media file with known content, opens it through Plugin::MediaFileReader
 * and checks the fields of the returned file and what it reads. The content identifies itself:
 * frameShown turns a picture back into its frame number, and each sound track holds one constant
 * level. So a wrong frame or track shows up as a wrong number. The last test lowers the descriptor
 * limit of the whole process and must put it back before other code opens files.
 */
#include "io/media_file_reader.h"

#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "tests/io/index_frames.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

namespace {

using Plugin::InputFile;
using TestSupport::frameShown;

// One video stream and two sound streams: a level of 0.25 in the first, 0.5 in the second.
std::filesystem::path twoSoundTracks() {
    // The order of the -map options fixes the track numbers: sound track 0 is input 1 and track 1
    // is input 2. Rounding a constant level to 16 bits moves it far less than the 1e-3 the tests
    // allow.
    return TestSupport::makeMedia("reader_tracks.avi", {"-f",   "lavfi",    "-i",   TestSupport::indexPattern,
                                                        "-f",   "lavfi",    "-i",   "aevalsrc=0.25:s=48000:d=4",
                                                        "-f",   "lavfi",    "-i",   "aevalsrc=0.5:s=48000:d=4",
                                                        "-map", "0",        "-map", "1",
                                                        "-map", "2",        "-c:v", "mjpeg",
                                                        "-c:a", "pcm_s16le"});
}

TEST(MediaFileReader, ATrackBeyondTheLastTakesTheLastOfEachKind) {
    Plugin::MediaFileReader reader;
    // Track 1 is already past the single video stream but still names a sound stream, so the two
    // kinds must be limited separately. Track 3 is past both and gets the second sound, 0.5.
    const std::pair<unsigned, float> cases[] = {{0, 0.25f}, {1, 0.5f}, {3, 0.5f}};
    for (auto [track, level] : cases) {
        auto file = reader.openFile(twoSoundTracks().string(), track);
        ASSERT_TRUE(file) << track;
        EXPECT_EQ(file->flag, InputFile::hasVideo | InputFile::hasAudio | InputFile::multiTrack) << track;
        EXPECT_EQ(file->videoTrackNum, 1) << track;
        EXPECT_EQ(file->audioTrackNum, 2) << track;
        auto block = file->readAudio(1);
        ASSERT_TRUE(block) << track;
        EXPECT_NEAR(block->getChannelBuffer(0)[1000], level, 1e-3) << track;
        EXPECT_EQ(frameShown(*file->readVideo(40), true), 40) << track;
    }
}

TEST(MediaFileReader, TheFileDescribesWhatItsReadersDeliver) {
    Plugin::MediaFileReader reader;
    auto file = reader.openFile(twoSoundTracks().string(), 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->videoFormat, 107);
    EXPECT_EQ(file->width, 64);
    EXPECT_EQ(file->height, 48);
    EXPECT_EQ(file->rate, 30u);
    EXPECT_EQ(file->scale, 1u);
    EXPECT_EQ(file->frameNum, 120);
    // The file stores 16-bit samples, but 32 bits are expected here, because these fields describe
    // the samples handed out and not the stored ones.
    EXPECT_EQ(file->audioFormat, 3);
    EXPECT_EQ(file->audioBits, 32);
    EXPECT_EQ(file->audioChannels, 1);
    EXPECT_EQ(file->audioRate, 48000);
    EXPECT_NEAR(static_cast<double>(file->sampleNum), 4 * 48000, 48000 / 20); // as the AVI header says
    // 2.0 s at 30/1 frames per second is frame 60.
    EXPECT_EQ(file->timeToFrame(2.0), 60);
}

// Video and sound of one file are read on two threads at once.
TEST(MediaFileReader, VideoAndSoundAreReadAtTheSameTime) {
    Plugin::MediaFileReader reader;
    auto file = reader.openFile(twoSoundTracks().string(), 1);
    ASSERT_TRUE(file);
    // Only the video thread writes this vector, and the main thread reads it after the join, so it
    // needs no lock.
    std::vector<int> shown;
    std::thread video([&] {
        for (int frame = 0; frame < 120; frame += 3) shown.push_back(frameShown(*file->readVideo(frame), true));
    });
    std::vector<float> levels;
    // Each new pass goes from block 3 back to block 0, so the sound has to step back while the
    // video is still being read.
    for (int pass = 0; pass < 3; ++pass)
        for (int block = 0; block < 4; ++block) levels.push_back(file->readAudio(block)->getChannelBuffer(0)[100]);
    video.join();
    // Frames 0, 3, ... 117 were asked for, so entry i must show frame 3 * i.
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], static_cast<int>(i) * 3);
    for (float level : levels) EXPECT_NEAR(level, 0.5f, 1e-3);
}

TEST(MediaFileReader, SoundOnlyAndVideoOnlyFilesOpenForWhatTheyHave) {
    Plugin::MediaFileReader reader;
    auto sound = reader.openFile(
        TestSupport::makeMedia("reader_tone.wav", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "pcm_s16le"})
            .string(),
        0);
    ASSERT_TRUE(sound);
    // multiTrack is expected even with a single stream, so it does not tell that a file has
    // several tracks.
    EXPECT_EQ(sound->flag, InputFile::hasAudio | InputFile::multiTrack);
    EXPECT_EQ(sound->videoTrackNum, 0);
    EXPECT_FALSE(sound->readVideo(0));
    auto movie = reader.openFile(
        TestSupport::makeMedia("reader_silent.avi", {"-f", "lavfi", "-i", TestSupport::indexPattern, "-c:v", "png"})
            .string(),
        0);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->flag, InputFile::hasVideo | InputFile::multiTrack);
    EXPECT_EQ(movie->audioTrackNum, 0);
    EXPECT_FALSE(movie->readAudio(0));
    EXPECT_FALSE(reader.openFile("/nonexistent/movie.mp4", 0));
}

// The lowest descriptor number that is free.
int lowestFreeDescriptor() {
    // Descriptors from 4096 up are ignored. If the folder cannot be opened, nothing is marked and
    // the result is 0. The entries "." and ".." are skipped because atoi would read them as
    // descriptor 0.
    std::vector<bool> used(4096);
    if (DIR* folder = opendir("/proc/self/fd")) {
        // The listing's own descriptor is free again once it is closed.
        while (dirent* entry = readdir(folder))
            if (int fd = std::atoi(entry->d_name); entry->d_name[0] != '.' && fd < 4096 && fd != dirfd(folder))
                used[fd] = true;
        closedir(folder);
    }
    int fd = 0;
    while (fd < 4096 && used[fd]) ++fd;
    return fd;
}

// When the file cannot be opened a second time for its sound (here: no descriptor left), it keeps
// its video and has no sound.
TEST(MediaFileReader, ASecondOpenThatFailsDropsTheSoundOnly) {
    // The media file is made before the limit drops, since making it may start ffmpeg and open
    // files.
    auto path = twoSoundTracks().string();
    Plugin::MediaFileReader reader;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit tight = before;
    // The limit is one above the highest number allowed. With 3 as the lowest free number it
    // becomes 4: one open gets 3 and the next one fails.
    tight.rlim_cur = static_cast<rlim_t>(lowestFreeDescriptor()) + 1; // room for one more file
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto file = reader.openFile(path, 0);
    // Restored before the first check, because a failing ASSERT leaves the test at once and would
    // keep the tight limit for later tests.
    setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->flag, InputFile::hasVideo | InputFile::multiTrack);
    EXPECT_EQ(frameShown(*file->readVideo(12), true), 12);
    EXPECT_FALSE(file->readAudio(0));
}

} // namespace
