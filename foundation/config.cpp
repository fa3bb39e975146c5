#include "foundation/config.h"

#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string_util.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <system_error>
#include <vector>

namespace System {

namespace {

// The start of the number, as the C conversions see it: white space skipped and a "+" dropped
// (from_chars takes only "-"); null when a "+" is followed by a second sign.
const char* numberStart(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    if (p < end && *p == '+') {
        ++p;
        if (p < end && (*p == '-' || *p == '+')) return nullptr;
    }
    return p;
}

// Reading must not raise: a raised conversion error would write an ERROR line for a value that
// simply falls back to its default.
template <typename Number, typename... Options>
bool parseLeading(std::string_view text, Number& out, Options... options) {
    const char* p = numberStart(text);
    if (!p) return false;
    const char* end = text.data() + text.size();
    Number value{};
    auto [next, error] = std::from_chars(p, end, value, options...);
    if (error != std::errc() || next == p) return false;
    out = value;
    return true;
}

// The groups bound to a document, in the order they were bound. Never destroyed: a group of a
// static object may go after the other static objects.
std::mutex boundGroupsLock;
std::vector<Config*>& boundGroups() {
    static auto* const groups = new std::vector<Config*>;
    return *groups;
}

} // namespace

bool parseIntPrefix(std::string_view text, int& out) { return parseLeading(text, out, 10); }

bool parseFloatPrefix(std::string_view text, float& out) { return parseLeading(text, out, std::chars_format::general); }

bool parseDoublePrefix(std::string_view text, double& out) {
    return parseLeading(text, out, std::chars_format::general);
}

bool Config::Int::parse(const IniFile::VALUE& value) { return parseIntPrefix(value.text, variable_); }

void Config::Int::format(std::string& text) const { text = std::to_string(variable_); }

bool Config::Float::parse(const IniFile::VALUE& value) { return parseFloatPrefix(value.text, variable_); }

void Config::Float::format(std::string& text) const { text = System::format("%f", static_cast<double>(variable_)); }

bool Config::String::parse(const IniFile::VALUE& value) {
    // Ill-formed UTF-8 becomes U+FFFD, as everywhere text enters the program.
    variable_ = wideToUtf8(utf8ToWide(value.text));
    return true;
}

void Config::String::format(std::string& text) const { text = variable_; }

Config::Config(std::string section) : section_(std::move(section)) {}

Config::~Config() {
    try {
        destroySection();
    } catch (const std::exception& error) {
        Log::error("System::Config::destroySection", "%s", error.what());
    }
}

template <typename P, typename T>
P& Config::add(std::string key, T& variable, T defaultValue) {
    auto parameter = std::make_unique<P>(std::move(key), variable, std::move(defaultValue));
    P& result = *parameter;
    parameters_.push_back(std::move(parameter));
    return result;
}

Config::Int& Config::addInt(std::string key, int& variable, int defaultValue) {
    return add<Int>(std::move(key), variable, defaultValue);
}

Config::Float& Config::addFloat(std::string key, float& variable, float defaultValue) {
    return add<Float>(std::move(key), variable, defaultValue);
}

Config::String& Config::addString(std::string key, std::string& variable, std::string defaultValue) {
    return add<String>(std::move(key), variable, std::move(defaultValue));
}

void Config::load(const IniFile& ini) {
    if (section_.empty()) return;
    IniFile::SectionRef section = ini.getSection(section_);
    for (const auto& parameter : parameters_) {
        if (!section.hasKey(parameter->key()) || !parameter->parse(section.findValue(parameter->key())))
            parameter->reset();
    }
}

void Config::save(IniFile& ini) const {
    if (section_.empty()) return;
    for (const auto& parameter : parameters_) parameter->format(ini.getOrCreateValue(section_, parameter->key()).text);
}

void Config::bind(IniFile& ini) {
    const std::lock_guard lock(boundGroupsLock);
    if (!bound_) boundGroups().push_back(this);
    bound_ = &ini;
}

void Config::destroySection() {
    IniFile* ini = nullptr;
    {
        const std::lock_guard lock(boundGroupsLock);
        if (!bound_) return;
        ini = bound_;
        bound_ = nullptr;
        std::erase(boundGroups(), this);
    }
    save(*ini);
}

void Config::saveAllBound() {
    const std::lock_guard lock(boundGroupsLock);
    const auto& groups = boundGroups();
    std::for_each(groups.rbegin(), groups.rend(), [](const Config* group) {
        try {
            group->save(*group->bound_);
        } catch (const std::exception& error) {
            // One group that cannot be written must not cost the others.
            Log::error("System::Config::saveAllBound", "%s", error.what());
        }
    });
}

} // namespace System
