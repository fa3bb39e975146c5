#pragma once
// The item kinds that hold a plain value: integer (with scene and layer range), switch (with its
// toggle-button form), one-line string, file path, push button and the YUV setting of a movie.
// Effect constructors build them with the base arguments and then set the members directly.
#include "effect/effect_item.h"
#include "foundation/file_name.h"

#include <cstdint>
#include <functional>

namespace Effect {

class EffectItemInteger : public EffectItem {
public:
    using EffectItem::EffectItem;
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // Not clamped to the range.
    void fromString(std::string_view text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    int value = 0;
    int defaultValue = 0;
    int minValue = 0;
    int maxValue = 0;
    const char* zeroLabel = nullptr; // shown by the control instead of the number 0 ("---")
    bool visible = true;

protected:
    EffectItemInteger(const EffectItemInteger&) = default;
};

// A scene number.
class EffectItemScene : public EffectItemInteger {
public:
    using EffectItemInteger::EffectItemInteger;
    std::unique_ptr<EffectItem> clone() const override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

protected:
    EffectItemScene(const EffectItemScene&) = default;
};

// The number of following layers a control object governs (0 means all).
class EffectItemLayerRange : public EffectItemInteger {
public:
    using EffectItemInteger::EffectItemInteger;
    std::unique_ptr<EffectItem> clone() const override;

protected:
    EffectItemLayerRange(const EffectItemLayerRange&) = default;
};

class EffectItemCheck : public EffectItem {
public:
    using EffectItem::EffectItem;
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    // A plain check item, also for a check button: clones only carry values.
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // A decimal integer; non-zero sets the switch.
    void fromString(std::string_view text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    bool value = false;
    bool visible = true;

protected:
    EffectItemCheck(const EffectItemCheck&) = default;
};

class EffectItemCheckButton : public EffectItemCheck {
public:
    using EffectItemCheck::EffectItemCheck;
    // Cloned as a plain check item.
    EffectItemCheckButton(const EffectItemCheckButton&) = delete;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    // The button's horizontal span in its row, as fractions of the row width.
    float left = 0.0f;
    float right = 1.0f;
};

class EffectItemString : public EffectItem {
public:
    using EffectItem::EffectItem;
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // Files hold the text as it is, so a text with a CR or LF is refused ("string value contains a
    // line break.") and the item keeps its text.
    std::string toString() const override;
    void fromString(std::string_view text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    std::string text;

protected:
    EffectItemString(const EffectItemString&) = default;
};

// A file dialog's filter list: {"SvgFile (*.svg)", "*.svg"}, ...
using FileFilterList = System::FileFilter;

class EffectItemFile : public EffectItem {
public:
    using EffectItem::EffectItem;
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // Stores the path with a leading path variable expanded.
    void fromString(std::string_view text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;
    std::optional<std::string> getFilePath() const override;
    void setFilePath(std::string_view path) override;

    const FileFilterList* filter = nullptr; // owned elsewhere (the input service's list for media sources)
    std::string path;
    const char* emptyText = nullptr; // shown by the control while no file is chosen (none: "未選択")
    bool clearOnCancel = false; // a cancelled file dialog empties the path
    std::uint64_t reserved[2] = {0, 0};

protected:
    EffectItemFile(const EffectItemFile&) = default;
};

class EffectItemButton : public EffectItem {
public:
    using EffectItem::EffectItem;
    // A button has no value: copying does nothing and two buttons are always equal.
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // Nothing is stored.
    std::string toString() const override;
    void fromString(std::string_view text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(const ControlPlace& place) override;

    // Called with the control that was pressed.
    std::function<void(Component::EffectItemBaseControl& control)> action;
    float left = 0.0f;
    float right = 1.0f;

protected:
    EffectItemButton(const EffectItemButton&) = default;
};

// YUV colour space and range of a movie; edited by the movie source's own menu, so it has no control.
class EffectItemYUV : public EffectItem {
public:
    using EffectItem::EffectItem;
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // The colour space's name (empty for automatic), then "," and the range when it is not 0.
    std::string toString() const override;
    // Unknown names give automatic; a bad range ends the reading silently.
    void fromString(std::string_view text) override;

    int colorSpace = 0; // 0 automatic, k >= 1 the k-th colour space
    int range = 0; // 0 limited, 1 full

protected:
    EffectItemYUV(const EffectItemYUV&) = default;
};

} // namespace Effect
