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

MessageBox& MessageBox::current() {
    // The installed box stays alive while it is installed.
    const std::shared_ptr<MessageBox> box = installedBox.get();
    return box ? *box : headlessBox();
}

std::shared_ptr<MessageBox> MessageBox::install(std::shared_ptr<MessageBox> box) {
    return installedBox.exchange(std::move(box));
}

MessageBox::Result HeadlessMessageBox::show(const Request& request) {
    const Log::Type& type = request.icon == Icon::Error     ? Log::ERROR
                            : request.icon == Icon::Warning ? Log::WARN
                                                            : Log::INFO;
    Log::write(type, "System::MessageBox",
               request.caption.empty() ? request.text : request.caption + "\n" + request.text);
    return request.defaultResult;
}

MessageBox::Result RecordingMessageBox::show(const Request& request) {
    requests.push_back(request);
    if (answers.empty()) return request.defaultResult;
    Result answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

} // namespace System
