#pragma once
// Collects the log lines written while it lives, for tests that check what was logged.
#include "foundation/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

class CapturedLog {
public:
    struct Line {
        std::string type, source, text;
    };

    CapturedLog() {
        System::Log::setSink([this](const System::Log::Type& type, const std::string& source, const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({type.name, source, text});
        });
    }
    ~CapturedLog() { System::Log::setSink({}); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The texts of the lines of one type ("ERROR", "WARN"...), in order.
    std::vector<std::string> texts(const std::string& type) const {
        std::vector<std::string> found;
        for (const auto& line : lines())
            if (line.type == type) found.push_back(line.text);
        return found;
    }
    // Lines of one type, and of one source when a source is given.
    std::vector<Line> find(const std::string& type, const std::string& source = {}) const {
        std::vector<Line> found;
        for (const auto& line : lines())
            if (line.type == type && (source.empty() || line.source == source)) found.push_back(line);
        return found;
    }
    // True when some line reads "<source>: <text>" containing the part.
    bool contains(const std::string& part) const {
        for (const auto& line : lines())
            if ((line.source + ": " + line.text).find(part) != std::string::npos) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace TestSupport
