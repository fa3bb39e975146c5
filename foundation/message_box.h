#pragma once
// The one way the program asks or tells the user something in a box. The window installs the
// GTK implementation; until then (and in tests and headless runs) the headless one answers:
// it logs the text and returns the default answer without blocking.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace System {

class MessageBox {
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Result { Ok, Cancel, Yes, No };

    struct Request {
        std::string text;
        std::string caption;
        Icon icon = Icon::Information;
        Buttons buttons = Buttons::Ok;
        Result defaultResult = Result::Ok; // what the headless box answers
    };

    virtual ~MessageBox() = default;
    // Shows the box on the main thread and returns the user's answer.
    virtual Result show(const Request& request) = 0;

    // The box in use; never null.
    static MessageBox& current();
    // Installs a box; null puts the headless box back. Returns the previous one.
    static std::shared_ptr<MessageBox> install(std::shared_ptr<MessageBox> box);
};

// Logs the text (WARN for warnings, ERROR for errors, INFO otherwise) from the source
// "System::MessageBox" and answers the request's default.
class HeadlessMessageBox : public MessageBox {
public:
    Result show(const Request& request) override;
};

// A box that records every request and answers from a queue (default answer when empty); for tests.
class RecordingMessageBox : public MessageBox {
public:
    Result show(const Request& request) override;
    std::vector<Request> requests;
    std::vector<Result> answers;
};

} // namespace System
