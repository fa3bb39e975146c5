#pragma once
// Collects log lines for the life of the object (from any thread).
#include "foundation/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

class LogCapture {
public:
    struct Line {
        std::string type;
        std::string source;
        std::string text;
    };

    LogCapture() {
        System::Log::setSink([this](const System::Log::Type& type, const std::string& source, const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({type.name, source, text});
        });
    }
    ~LogCapture() { System::Log::setSink({}); }

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines of one type, and of one source when a source is given.
    std::vector<Line> find(const std::string& type, const std::string& source = {}) const {
        std::vector<Line> found;
        for (const auto& line : lines())
            if (line.type == type && (source.empty() || line.source == source)) found.push_back(line);
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace TestSupport
