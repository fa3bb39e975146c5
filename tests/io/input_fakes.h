#pragma once
// Readers and files for the input service's tests: each reader records what it was asked to open
// and answers as the test tells it; each file records when it is destroyed.
#include "foundation/exception.h"
#include "foundation/main_ini.h"
#include "io/input_service.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// What the fakes saw, in order.
struct InputJournal {
    std::vector<std::string> opened; // "<reader name> <path>:<track>"
    std::vector<std::string> closed; // the paths of destroyed files
    std::mutex mutex;

    void open(const std::string& line) {
        std::lock_guard lock(mutex);
        opened.push_back(line);
    }
    void close(const std::string& path) {
        std::lock_guard lock(mutex);
        closed.push_back(path);
    }
};

class FakeInputFile : public Plugin::InputFile {
public:
    FakeInputFile(InputJournal& journal, std::string path, int flags, int frames)
        : journal_(journal), path_(std::move(path)) {
        flag = flags;
        frameNum = frames;
    }
    ~FakeInputFile() override { journal_.close(path_); }

private:
    InputJournal& journal_;
    std::string path_;
};

class FakeReader : public Plugin::InputPlugin {
public:
    // Answers the path (and track) with a file, empty, or by throwing.
    using Answer = std::function<std::shared_ptr<Plugin::InputFile>(const std::string& path, unsigned track)>;

    FakeReader(InputJournal& journal, std::string name, System::FileFilter filter, unsigned flag)
        : InputPlugin(std::move(name), std::move(filter), "", flag), journal_(journal) {}

    std::shared_ptr<Plugin::InputFile> openFile(const std::string& path, unsigned track) override {
        journal_.open(name + " " + path + ":" + std::to_string(track));
        return answer ? answer(path, track) : nullptr;
    }

    // Every open answers a file of these flags and frames.
    void answerWith(int flags, int frames = 100) {
        answer = [this, flags, frames](const std::string& path, unsigned) {
            return std::make_shared<FakeInputFile>(journal_, path, flags, frames);
        };
    }

    Answer answer;

private:
    InputJournal& journal_;
};

// The readers of the program, by their names, filters and flags.
struct ReaderTableRow {
    const char* name;
    System::FileFilter filter;
    unsigned flag;
};
inline const std::vector<ReaderTableRow>& builtinReaderTable() {
    static const std::vector<ReaderTableRow> table = {
        {"WIC image file reader",
         {{"PngFile (*.png)", "*.png"},
          {"JpegFile (*.jpg)", "*.jpg"},
          {"BmpFile (*.bmp)", "*.bmp"},
          {"GifFile (*.gif)", "*.gif"}},
         9},
        {"AVI/AVI2 File Reader", {{"AviFile (*.avi)", "*.avi"}}, 3},
        {"Wave File Reader", {{"WavFile (*.wav)", "*.wav"}}, 2},
        {"Media Foundation file reader",
         {{"AviFile (*.avi)", "*.avi"},
          {"Mp4File (*.mp4)", "*.mp4"},
          {"MpgFile (*.mpg)", "*.mpg"},
          {"WavFile (*.wav)", "*.wav"},
          {"Mp3File (*.mp3)", "*.mp3"}},
         3},
    };
    return table;
}

// The main ini of a test (empty unless the test writes into it) and an input service built on it.
class InputServiceFixture : public ::testing::Test {
protected:
    void SetUp() override { ini = &Setting::MainIni::acquire(); }
    void TearDown() override {
        service.reset();
        readers.clear();
        Setting::MainIni::release();
    }

    // Builds the service with fakes of the program's four readers (reachable in `readers` by their
    // order) plus what `more` registers.
    Plugin::InputService& build(const std::function<void(Plugin::InputService&)>& more = {}) {
        Plugin::InputService::Phases phases;
        phases.builtinReaders = [this, more](Plugin::InputService& input) {
            for (const auto& row : builtinReaderTable())
                readers.push_back(input.registerPlugin<FakeReader>(journal, row.name, row.filter, row.flag));
            if (more) more(input);
        };
        service = std::make_unique<Plugin::InputService>(phases);
        return *service;
    }
    FakeReader& image() { return *readers[0]; }
    FakeReader& avi() { return *readers[1]; }
    FakeReader& wave() { return *readers[2]; }
    FakeReader& media() { return *readers[3]; }

    InputJournal journal;
    CapturedLog log;
    System::IniFile* ini = nullptr;
    std::vector<std::shared_ptr<FakeReader>> readers;
    std::unique_ptr<Plugin::InputService> service;
};

} // namespace TestSupport
