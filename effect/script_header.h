#pragma once
// Script files and the header of their scripts. A file holds one script, or several opened by "@"
// lines; a script's "--" comment lines declare its parameters (tracks, checks, colours, files,
// fonts, figures, choices and free values), its engine, menu label and information text.
#include "effect/effect_item.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {

// One script as a file hands it on: its name and its whole text, line ends kept.
struct ScriptSource {
    std::string name;
    std::string text;
};

class ScriptFileParser {
public:
    // The scripts of the file at path (used as given). `ansi`: the file is in the local code page of
    // older files. `several`: the file holds "@" sections whose names stand alone; a file whose base
    // name begins with "@" holds them too, named "<section>@<base>". Never raises: an error is
    // logged and gives the scripts read so far.
    static std::vector<ScriptSource> loadScriptFile(const std::string& path, bool ansi, bool several);
    // The same over text already read; `baseName` is empty for a built-in file of several scripts.
    static std::vector<ScriptSource> splitScripts(std::string_view text, std::string_view baseName, bool several);
};

// One parameter a header declares: the key the script reads it by and its item, built without an
// owner list (the effect adds it to its own).
struct ScriptParam {
    std::string key;
    std::unique_ptr<EffectItem> item;
};

struct ScriptHeader {
    std::vector<ScriptParam> params; // in declaration order; keys are distinct
    std::optional<std::string> label; // set by "--label"
    std::string information;
};

// Reads the header of a script's text. `selectEngine` is called for "--script" with the engine's
// name and raises for a name it does not know. An error on a line (a bad number, an unknown figure
// or engine) is logged with the script's name and ends the reading; what was read before stays.
// A key declared again makes no item and is logged.
ScriptHeader parseScriptHeader(std::string_view scriptName, std::string_view text,
                               const std::function<void(std::string_view engine)>& selectEngine);

// What a movement script's header declares.
struct ScriptMovementHeader {
    bool twoPoint = false; // "--twopoint": the item always spans the whole object with two values
    int acceleration = -1; // "--speed": 1 offered and on, 0 offered and off; -1 not offered
    int deceleration = -1;
    std::vector<double> params; // "--param", one number each
    bool timeControl = false; // "--timecontrol": the item's time curve applies, no section handles
    std::optional<std::string> label;
    std::string information;
};

// Reads a movement script's header. `selectEngine` is called for "--script". A number that does
// not read raises out of the reading (the registration reports it).
ScriptMovementHeader parseScriptMovementHeader(std::string_view text,
                                               const std::function<void(std::string_view engine)>& selectEngine);

// The free-value item of a header: "\"text\"" a text value (type 5), "{list}" a list value (101),
// anything else a raw value (100).
std::unique_ptr<EffectItem> makeScriptValueItem(std::string name, std::string_view value);

// Where a script's text opens a block comment that neither the header nor the engine reads as a
// directive: the offset just past the rest of the line that holds the first "]]" after `lineStart`
// + 4, or none when no "]]" follows.
std::optional<std::size_t> skipScriptBlock(std::string_view text, std::size_t lineStart);

// The line that starts at `at`: up to, not including, the first CR or LF.
std::string_view scriptLineAt(std::string_view text, std::size_t at);
// The start of the line after the one at `at` (CR LF, LF and a lone CR end lines), or text.size().
std::size_t nextScriptLine(std::string_view text, std::size_t at);

} // namespace Effect
