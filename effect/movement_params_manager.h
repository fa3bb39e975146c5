#pragma once
// Named presets of the numbers a time-control curve is made of. The program folder holds a file of
// ready-made presets and the user saves own presets, one per file, into the default-setting
// folder; each preset is also a menu definition ("Params.<key>"), so its folder, position and
// visibility can be changed like those of any menu entry. Main thread only.
#include "effect/menu_define_base.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Effect {

// One line "name=value list" of a preset file.
using MovementParamsEntry = std::pair<std::string, std::string>;

// The entries of one preset file in file order; a file that cannot be opened gives none. Lines end
// with LF (trailing CR and LF removed); empty lines and lines beginning with ";" are skipped, and
// only lines that "=" cuts into exactly two pieces are entries. Names keep their blanks.
std::vector<MovementParamsEntry> loadMovementParamsFile(const std::string& path);

// The numbers of a value list: pieces between "," read with the rules of parseDecimalDouble. An
// empty list gives none; an empty or unreadable piece raises "invalid stod argument" (or "stod
// argument out of range").
std::vector<double> parseMovementParams(std::string_view valueList);

class MovementParamsDefine : public Menu::MenuDefineBase {
public:
    // Listed under "Params.<key>" in the top folder, ordered by its registration number.
    MovementParamsDefine(std::string key, std::vector<double> numbers, int order);

    std::string getName() const override { return name; }

    // Writes "params=" and the numbers ("%f" without trailing zeros, "." as the decimal point),
    // then CR LF, through an atomic save: a failed save leaves the old file and raises. The path
    // may begin with a path variable.
    static void saveMovementParamsFile(const std::string& path, const std::vector<double>& numbers);

    std::vector<double> values;
    std::string name; // the key
};

class MovementParamsManager {
public:
    // Forgets every preset, then registers the program's preset file and the user's "*.params"
    // files of %Default% in name order. The registration counter goes on counting.
    void reload();
    // Registers the entries of one file; failures are shown to the user and end the file.
    void registerMovementParams(const std::string& path, bool presetFile);

    // Every preset sorted by "order"; invalid after the next reload.
    std::vector<MovementParamsDefine*> getList();
    // The distinct non-empty folders ("label") in the order of getList.
    std::vector<std::string> getMenuList();

    std::unordered_map<std::string, MovementParamsDefine> movementParamsMap;
    // Every registration attempt takes the next number; never reset.
    int registrationCount = 0;
};

} // namespace Effect
