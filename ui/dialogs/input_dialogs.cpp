/*
 * Builds small value dialogs, runs them through create() and writes the results to the caller's
 * variables only after OK. The frame length dialog does the most: each text change goes through
 * updateLength to nextStep, which compares both texts with the last ones seen and computes the
 * field that has to follow. The conversions between seconds and frames are free functions working
 * on text, so they need no open dialog.
 */
#include "ui/dialogs/input_dialogs.h"

#include "foundation/string_util.h"
#include "foundation/translate_service.h"
#include "model/frame_rate.h"
#include "model/frame_step.h"

#include <gtk/gtk.h>

#include <charconv>
#include <climits>
#include <cmath>

namespace Dialog {
namespace {

// Stays below the int maximum of 2147483647, so every frame count the field accepts fits an int.
constexpr int maxFrames = 2000000000;

// Succeeds only when the whole text is one number: "12" passes, "5f" and an empty text fail.
// std::from_chars takes no leading plus sign, so one is removed first. After a failure the value
// may already hold the leading digits (5 for "5f"), so callers must look at the result before
// using it.
template <typename T>
bool readWhole(std::string_view text, T& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && next == end;
}

// Spaces around a typed number are not part of it.
std::string trimSpaces(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// A field whose control does not exist reads as empty text.
std::string controlText(GtkWidget* control) {
    return control ? std::string(gtk_entry_get_text(GTK_ENTRY(control))) : std::string();
}

} // namespace

DialogItemNameText* InputNameLabelDialog::addNameField(std::string label, std::string name) {
    return addItemNameText(std::move(label), std::move(name));
}

DialogItemNameComboBox* InputNameLabelDialog::addLabelField(std::string label,
                                                            std::function<std::vector<std::string>()> labelsInUse) {
    auto* field = addItem(std::make_unique<DialogItemNameComboBox>("ラベル", std::move(label)));
    // The labels are fetched once, while the field is being added; a null function leaves the
    // field without suggestions from here.
    if (labelsInUse) field->suggestions = labelsInUse();
    return field;
}

// Computes scale * frames / rate: at 30000/1001, 30 frames give 1001 * 30 / 30000 = 1.001 seconds.
// The count is parsed as long long, so a number just outside the int range is rejected by
// comparison. A rate of 0 also gives empty text instead of a division by zero.
std::string secondsTextOfFrames(const std::string& framesText, int rate, int scale) {
    long long frames = 0;
    if (!readWhole(framesText, frames) || frames < INT_MIN || frames > INT_MAX || rate == 0) return {};
    return System::formatNumber(static_cast<double>(scale) * static_cast<double>(frames) / rate);
}

std::string framesTextOfSeconds(const std::string& secondsText, int rate, int scale) {
    double seconds = 0;
    if (!readWhole(secondsText, seconds) || scale == 0) return {};
    // At 30000/1001, 1.5 seconds give 30000 * 1.5 / 1001 = 44.96, rounded to 45 frames.
    const double frames = std::round(static_cast<double>(rate) * seconds / scale);
    // Written as a negated range test so that NaN, which fails every comparison, ends here too and
    // never reaches the cast to int.
    if (!(frames >= INT_MIN && frames <= INT_MAX)) return "0";
    return std::to_string(static_cast<int>(frames));
}

FrameLengthDialog::FrameLengthDialog(int rate, int scale) : rate(rate), scale(scale) {}

bool FrameLengthDialog::show(const std::string& dialogTitle, int& frameCount) {
    title = dialogTitle;
    // The seconds limit matches the frame limit: at 30/1 it is 2000000000 / 30, about 66.7 million
    // seconds. A rate that is not positive leaves only 0.
    const double maxSeconds = rate > 0 ? static_cast<double>(scale) * maxFrames / rate : 0.0;
    seconds = addItemNumber("秒数指定", 0.0, 0.0, maxSeconds);
    frames = addItemInteger("フレーム数指定", frameCount, 0, maxFrames);
    // The seconds field opens in step with the frames it was given.
    const Step opening = nextStep(std::to_string(frameCount), System::formatNumber(0.0));
    if (opening.field == Step::Field::Seconds) {
        double value = 0;
        if (readWhole(opening.text, value)) seconds->value = value;
        // Records the seconds the field opens with, so that its first text is not taken for an
        // edit that would recompute the frames.
        lastSeconds_ = System::formatNumber(seconds->value);
    }
    okButtonMode = 2;
    if (!create(0)) return false;
    frameCount = frames->value;
    return true;
}

bool FrameLengthDialog::procMessage(GtkWidget*, const DialogMessage& message) {
    if (message.kind == DialogMessage::Kind::FieldChanged) updateLength();
    return false;
}

// Both texts are remembered before anything is decided, and the frames win when both changed. The
// computed text is stored as the other field's last one, so the change signal caused by writing it
// yields Field::None. At 30/1, typing 1.01 seconds gives round(30.3) = 30 frames, and the echo
// from the frames field does not turn the typed 1.01 into 1.
FrameLengthDialog::Step FrameLengthDialog::nextStep(std::string framesText, std::string secondsText) {
    framesText = trimSpaces(std::move(framesText));
    secondsText = trimSpaces(std::move(secondsText));
    const bool framesChanged = framesText != lastFrames_;
    lastFrames_ = framesText;
    const bool secondsChanged = secondsText != lastSeconds_;
    lastSeconds_ = secondsText;
    Step step;
    if (framesChanged) {
        step.field = Step::Field::Seconds;
        step.text = secondsTextOfFrames(framesText, rate, scale);
        lastSeconds_ = step.text;
    } else if (secondsChanged) {
        step.field = Step::Field::Frames;
        step.text = framesTextOfSeconds(secondsText, rate, scale);
        lastFrames_ = step.text;
    }
    return step;
}

void FrameLengthDialog::updateLength() {
    // Text changes that arrive before show has added both fields have nothing to keep in step.
    if (!frames || !seconds) return;
    const Step step = nextStep(controlText(frames->control), controlText(seconds->control));
    GtkWidget* target = step.field == Step::Field::Seconds  ? seconds->control
                        : step.field == Step::Field::Frames ? frames->control
                                                            : nullptr;
    // An empty step text is written as well, so an entry that is no number clears the other field.
    // The write can re-enter this method through the change message.
    if (target) gtk_entry_set_text(GTK_ENTRY(target), step.text.c_str());
}

bool SceneDialog::show(std::string* name, int* width, int* height, int* rate, int* scale, int* audioRate) {
    DialogItemText* nameField = name ? addItemText(*name, true) : nullptr;
    // Width and height form one item, as do rate and scale below; a pair with only one pointer
    // given is left out.
    DialogItemImageSize* size =
        width && height ? addItem(std::make_unique<DialogItemImageSize>("解像度", *width, *height, 32, 16384))
                        : nullptr;
    DialogItemNumber* frameRate =
        rate && scale ? addItemNumber("フレームレート", Edit::getFrameRateValue(*rate, *scale), 0.001, 1000.0)
                      : nullptr;
    DialogItemInteger* sampling = audioRate ? addItemInteger("サンプリングレート", *audioRate, 1, 3072000) : nullptr;
    if (!create(0)) return false;
    if (nameField) *name = nameField->text;
    if (size) {
        *width = size->width;
        *height = size->imageHeight;
    }
    // The field edits one number, and setFrameRateValue turns it back into the rate and scale
    // pair.
    if (frameRate) Edit::setFrameRateValue(*rate, *scale, frameRate->value);
    if (sampling) *audioRate = sampling->value;
    return true;
}

AliasDialog::AliasDialog(const std::string& sourceName) {
    title = Translate::translate(Translate::Table::Dialog, "エイリアスを作成") + " - " + sourceName;
}

bool AliasDialog::show(std::string& name, std::string& label, std::function<std::vector<std::string>()> labelsInUse) {
    auto* nameField = addNameField("エイリアス名", name);
    auto* labelField = addLabelField(label, std::move(labelsInUse));
    if (!create(0)) return false;
    name = nameField->text;
    label = labelField->text;
    return true;
}

const std::vector<std::string>& AviFileSaveDialog::videoFormats() {
    static const std::vector<std::string> formats{"RGB24bit", "RGBA32bit", "YUY2"};
    return formats;
}

const std::vector<std::string>& AviFileSaveDialog::audioFormats() {
    static const std::vector<std::string> formats{"PCM16bit", "PCM(float)32bit"};
    return formats;
}

bool AviFileSaveDialog::show(GtkWindow* owner, const std::vector<std::string>& videoChoices,
                             const std::vector<std::string>& audioChoices, std::string& videoFormat,
                             std::string& audioFormat) {
    auto* video = addItemListBox("Video", 0);
    for (const auto& choice : videoChoices) video->addItem(choice);
    // Selecting by text has to follow the addItem calls, since the entry must already be in the
    // list.
    video->selectItem(videoFormat);
    auto* audio = addItemListBox("Audio", 0);
    for (const auto& choice : audioChoices) audio->addItem(choice);
    audio->selectItem(audioFormat);
    if (!create(0, owner)) return false;
    // Copies the chosen entry's text. An index outside the choices, as with an empty list, leaves
    // the caller's format unchanged.
    const auto chosen = [](const std::vector<std::string>& choices, int index, std::string& format) {
        if (index >= 0 && static_cast<std::size_t>(index) < choices.size())
            format = choices[static_cast<std::size_t>(index)];
    };
    chosen(videoChoices, video->selected, videoFormat);
    chosen(audioChoices, audio->selected, audioFormat);
    return true;
}

} // namespace Dialog
