#include "model/model_settings.h"

#include <atomic>

namespace Edit {

namespace {
std::atomic<const ModelSettings*> installed{nullptr};
}

const ModelSettings& ModelSettings::current() {
    static const ModelSettings defaults;
    const ModelSettings* settings = installed.load();
    return settings ? *settings : defaults;
}

void ModelSettings::setCurrent(const ModelSettings* settings) {
    installed.store(settings);
}

} // namespace Edit
