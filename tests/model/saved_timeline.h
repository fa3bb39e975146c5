#pragma once
// The timeline of a saved project text in one line: its object sections in file order, each
// "layer:frames" ("frame" key as written), with "#group" and "*" for the focus object; objects of
// scenes other than the root are prefixed "sN/".
#include "foundation/string_util.h"

#include <map>
#include <string>
#include <vector>

namespace EditTest {

inline std::string savedTimeline(const std::string& projectText) {
    std::vector<std::string> objects;
    std::map<std::string, std::string> keys;
    bool inObject = false;
    const auto finish = [&] {
        if (!inObject) return;
        std::string entry = keys.count("scene") ? "s" + keys["scene"] + "/" : "";
        entry += keys["layer"] + ":" + keys["frame"];
        if (keys.count("group")) entry += "#" + keys["group"];
        if (keys.count("focus")) entry += "*";
        objects.push_back(entry);
        keys.clear();
    };
    for (std::string line : System::split(projectText, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            finish();
            const std::string name = line.substr(1, line.size() - 2);
            inObject = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
            continue;
        }
        const auto equals = line.find('=');
        if (inObject && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    finish();
    std::string joined;
    for (const auto& entry : objects) joined += (joined.empty() ? "" : " ") + entry;
    return joined;
}

} // namespace EditTest
