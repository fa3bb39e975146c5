/*
 * Gives each edit seam a lambda that makes its dialog on the stack for a single question, seeds it
 * with the caller's values and tells by its bool result whether the answer counts.
 */
#include "app/dialog_hooks.h"

#include "effect/effect_service.h"
#include "ui/dialogs/input_dialogs.h"

namespace App {

void fillEditDialogs(Edit::EditSeams& seams) {
    seams.sceneDialog = [](const std::string& title, Edit::SceneValues& values) {
        Dialog::SceneDialog dialog;
        dialog.title = title;
        // A scene without a name (a new project's root scene) shows no name field.
        std::string name = values.name.value_or("");
        // An empty string counts as no name too. In that case values.name stays as it was, so an
        // unset name does not become an empty one.
        const bool named = !name.empty();
        if (!dialog.show(named ? &name : nullptr, &values.width, &values.height, &values.rate, &values.scale,
                         &values.audioRate))
            return false;
        if (named) values.name = name;
        return true;
    };
    seams.inputStringDialog = [](const std::string& title, std::string& text) {
        Dialog::InputStringDialog dialog;
        dialog.title = title;
        auto* field = dialog.addItemText(text, true);
        // The caller's text is assigned only after create succeeds, so a false result means no new
        // answer.
        if (!dialog.create(0)) return false;
        text = field->text;
        return true;
    };
    seams.frameLengthDialog = [](const std::string& title, Edit::EditSeams::FrameLength& length) {
        Dialog::FrameLengthDialog dialog(length.rate, length.scale);
        return dialog.show(title, length.frames);
    };
    seams.inputNumberDialog = [](const std::string& title, Edit::EditSeams::InputNumber& number) {
        Dialog::InputNumberDialog dialog;
        dialog.title = title;
        auto* field = dialog.addItemNumber(number.label, number.value, number.minimum, number.maximum);
        if (!dialog.create(0)) return false;
        number.value = field->value;
        return true;
    };
    seams.aliasDialog = [](const std::string& title, std::string& name, std::string& label) {
        Dialog::AliasDialog dialog(title);
        // The list is fetched through a callback when the dialog asks for it, and is empty while
        // there is no effect service.
        return dialog.show(name, label, [] {
            return Effect::EffectService::exists() ? Effect::EffectService::get().getAliasList()
                                                   : std::vector<std::string>{};
        });
    };
}

} // namespace App
