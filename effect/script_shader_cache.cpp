/*
 * Builds a script's shader table once, outside the mutex, and shares it, with a generation number
 * telling whether the source changed during the build.
 */
#include "effect/script_shader_cache.h"

namespace Effect {

void ScriptShaderCache::setSource(std::string scriptName, std::string folder, std::string text) {
    std::lock_guard lock(mutex_);
    scriptName_ = std::move(scriptName);
    folder_ = std::move(folder);
    text_ = std::move(text);
    table_.reset();
    ++generation_;
}

void ScriptShaderCache::drop() {
    std::lock_guard lock(mutex_);
    table_.reset();
    ++generation_;
}

std::shared_ptr<const ScriptShaderTable> ScriptShaderCache::table() {
    std::unique_lock lock(mutex_);
    // A waiter wakes to a kept table, or to none if the source changed meanwhile, and then builds
    // itself.
    built_.wait(lock, [this] { return table_ || !building_; });
    if (table_) return table_;
    building_ = true;
    const std::uint64_t generation = generation_;
    const std::string name = scriptName_, folder = folder_, text = text_;
    lock.unlock();
    // Compiling takes long: the other threads wait for the result, the main thread may drop it.
    std::shared_ptr<const ScriptShaderTable> built;
    try {
        built = builder_(name, folder, text);
    } catch (...) {
        // The empty table is kept like a good one, so a failing builder is not retried until the
        // next setSource or drop.
        built = std::make_shared<ScriptShaderTable>();
    }
    lock.lock();
    building_ = false;
    ++buildCount_;
    if (generation == generation_) table_ = built;
    built_.notify_all();
    return built;
}

int ScriptShaderCache::buildCount() const {
    std::lock_guard lock(mutex_);
    return buildCount_;
}

} // namespace Effect
