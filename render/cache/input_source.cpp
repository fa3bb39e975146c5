/*
 * Holds the one installed input source as a plain pointer, which the cache service picks up when
 * it is built, and supplies raising defaults for the audio questions, so that a source serving
 * only pictures need not override them.
 */
#include "render/cache/input_source.h"

#include "foundation/exception.h"
#include "foundation/hook.h"

namespace Cache {
namespace {

System::Hook<InputSource*> installed{{"Cache::setInputSource", "input service", "raises"}};

} // namespace

unsigned int InputSource::audioRate(const std::string&) {
    throw System::buildMessageException("Cache::InputSource::audioRate", "not implement.");
}

std::shared_ptr<Media::AudioBuffer> InputSource::readAudio(const std::string&, int) {
    throw System::buildMessageException("Cache::InputSource::readAudio", "not implement.");
}

std::int64_t InputSource::audioSampleCount(const std::string&) {
    throw System::buildMessageException("Cache::InputSource::audioSampleCount", "not implement.");
}

void setInputSource(InputSource* source) { installed.set(source); }

InputSource* inputSource() { return installed.get(); }

} // namespace Cache
