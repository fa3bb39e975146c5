/*
 * Keeps one process-wide message box that can be swapped at run time, with a fallback that needs
 * no screen. Callers fetch the box with current() and call show() on it; while nothing is
 * installed, the text goes to the log and the request's default answer comes back at once. A
 * request may carry a withdrawal shared with the asker, which both boxes here test before they
 * give a normal answer.
 */
#include "foundation/message_box.h"

#include "foundation/hook.h"
#include "foundation/log.h"

namespace System {
namespace {

Hook<std::shared_ptr<MessageBox>> installedBox{{"System::MessageBox::install", "program entry",
                                                "messages go to the log and take their default answer", false, true}};

MessageBox& headlessBox() {
    static HeadlessMessageBox box;
    return box;
}

} // namespace

// The flag is set before the closer runs, so a show() that the closer ends already finds the
// request withdrawn. A second call finds no closer and changes nothing.
void MessageBox::Withdrawal::withdraw() {
    withdrawn_ = true;
    // Taken out first: closing the box ends the show that clears it.
    if (auto closer = std::move(closer_)) {
        closer_ = nullptr;
        closer();
    }
}

MessageBox::Result MessageBox::dismissAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::OkCancel:
    case Buttons::YesNoCancel: return Result::Cancel;
    case Buttons::YesNo: return Result::No;
    case Buttons::Ok: break;
    }
    return Result::Ok;
}

MessageBox& MessageBox::current() {
    // The installed box stays alive while it is installed.
    const std::shared_ptr<MessageBox> box = installedBox.get();
    return box ? *box : headlessBox();
}

std::shared_ptr<MessageBox> MessageBox::install(std::shared_ptr<MessageBox> box) {
    return installedBox.exchange(std::move(box));
}

MessageBox::Result HeadlessMessageBox::show(const Request& request) {
    // A request already withdrawn is not logged and its default is ignored: YesNo with default Yes
    // returns No here.
    if (request.withdrawal && request.withdrawal->withdrawn()) return dismissAnswer(request.buttons);
    const Log::Type& type = request.icon == Icon::Error     ? Log::ERROR
                            : request.icon == Icon::Warning ? Log::WARN
                                                            : Log::INFO;
    Log::write(type, "System::MessageBox",
               request.caption.empty() ? request.text : request.caption + "\n" + request.text);
    return request.defaultResult;
}

MessageBox::Result RecordingMessageBox::show(const Request& request) {
    requests.push_back(request);
    if (whileOpen) whileOpen(request);
    if (request.withdrawal && request.withdrawal->withdrawn()) return dismissAnswer(request.buttons);
    if (answers.empty()) return request.defaultResult;
    Result answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

} // namespace System
