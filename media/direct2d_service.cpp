#include "media/direct2d_service.h"

namespace Media {
namespace {

Direct2DService* instance = nullptr;
std::mutex instanceMutex;

} // namespace

Direct2DService::Direct2DService() { registerFont(systemFaces(), userLanguage()); }

Direct2DService& Direct2DService::create() {
    std::lock_guard guard(instanceMutex);
    if (!instance) {
        instance = new Direct2DService();
    }
    ++instance->references;
    return *instance;
}

void Direct2DService::release() {
    std::lock_guard guard(instanceMutex);
    if (instance && --instance->references == 0) {
        delete instance;
        instance = nullptr;
    }
}

Direct2DService& Direct2DService::Get() { return *instance; }
bool Direct2DService::exists() { return instance != nullptr; }

} // namespace Media
