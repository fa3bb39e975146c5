#pragma once
// The small dialogs other parts open to ask for a value. The thin ones have no behaviour of their
// own: the opener sets the title and adds their fields. The others build their fields themselves
// and write the values back on OK. Main thread only; each object lives for one call.
#include "ui/dialogs/dialog_template.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace Dialog {

class InputStringDialog : public DialogTemplate {};
class InputIntegerDialog : public DialogTemplate {};
class InputNumberDialog : public DialogTemplate {};

class InputNameDialog : public DialogTemplate {
public:
    InputNameDialog() { okButtonMode = 1; }
};

class InputNameLabelDialog : public DialogTemplate {
public:
    // A name field and a "ラベル" combo box suggesting the labels in use.
    DialogItemNameText* addNameField(std::string label, std::string name);
    DialogItemNameComboBox* addLabelField(std::string label, std::function<std::vector<std::string>()> labelsInUse);
};

// Seconds and frames kept in step through the scene's rate / scale.
class FrameLengthDialog : public DialogTemplate {
public:
    FrameLengthDialog(int rate, int scale);

    // Adds the seconds field and then the frames field holding `frames`, with OK button mode 2;
    // runs the dialog and answers the frames on OK.
    bool show(const std::string& dialogTitle, int& frames);

    bool procMessage(GtkWidget* dialog, const DialogMessage& message) override;
    // Brings the other field in step after a text change of either control (also the changes it
    // makes itself: those find nothing changed and end there).
    void updateLength();

    // What updateLength writes, from the two texts as typed: the new text of one field, or none.
    struct Step {
        enum class Field { None, Frames, Seconds };
        Field field = Field::None;
        std::string text;
    };
    Step nextStep(std::string framesText, std::string secondsText);

    int rate;
    int scale;
    DialogItemInteger* frames = nullptr;
    DialogItemNumber* seconds = nullptr;

private:
    std::string lastFrames_;
    std::string lastSeconds_;
};

// The seconds of a frame count at rate / scale in the number field's form; empty when the text is
// no integer.
std::string secondsTextOfFrames(const std::string& framesText, int rate, int scale);
// The frames of a seconds text (halves away from zero, 0 beyond the int range); empty when the
// text is no number.
std::string framesTextOfSeconds(const std::string& secondsText, int rate, int scale);

class SceneDialog : public DialogTemplate {
public:
    // Each part given as null stays out of the dialog; on OK every given part is written back.
    bool show(std::string* name, int* width, int* height, int* rate, int* scale, int* audioRate);
};

class AliasDialog : public InputNameLabelDialog {
public:
    // The title is "エイリアスを作成" translated, " - " and the source name.
    explicit AliasDialog(const std::string& sourceName);
    bool show(std::string& name, std::string& label, std::function<std::vector<std::string>()> labelsInUse);
};

class AviFileSaveDialog : public DialogTemplate {
public:
    static const std::vector<std::string>& videoFormats();
    static const std::vector<std::string>& audioFormats();
    // The entries the saver offers; an unknown current value opens on the first entry.
    bool show(GtkWindow* owner, const std::vector<std::string>& videoChoices,
              const std::vector<std::string>& audioChoices, std::string& videoFormat, std::string& audioFormat);
};

} // namespace Dialog
