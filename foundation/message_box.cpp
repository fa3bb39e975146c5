#include "foundation/message_box.h"

#include "foundation/log.h"

#include <mutex>

namespace System {
namespace {

std::mutex boxMutex;
std::shared_ptr<MessageBox> installedBox;

MessageBox& headlessBox() {
    static HeadlessMessageBox box;
    return box;
}

} // namespace

MessageBox& MessageBox::current() {
    std::lock_guard lock(boxMutex);
    return installedBox ? *installedBox : headlessBox();
}

std::shared_ptr<MessageBox> MessageBox::install(std::shared_ptr<MessageBox> box) {
    std::lock_guard lock(boxMutex);
    std::swap(installedBox, box);
    return box;
}

MessageBox::Result HeadlessMessageBox::show(const Request& request) {
    const Log::Type& type = request.icon == Icon::Error     ? Log::ERROR
                            : request.icon == Icon::Warning ? Log::WARN
                                                            : Log::INFO;
    Log::write(type, "System::MessageBox", request.caption.empty() ? request.text : request.caption + "\n" + request.text);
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
