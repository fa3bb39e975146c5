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

    // Lets the asker take its question back while the box is open, because what it asked about
    // went away (the job it offered to abort ended): the box closes with its dismiss answer.
    // Main thread.
    class Withdrawal {
    public:
        // Closes the open box; a box not yet shown is not opened.
        void withdraw();
        bool withdrawn() const { return withdrawn_; }
        // For boxes: what closes the box while it is open; empty when it is closed.
        void setCloser(std::function<void()> closer) { closer_ = std::move(closer); }

    private:
        bool withdrawn_ = false;
        std::function<void()> closer_;
    };

    struct Request {
        std::string text;
        std::string caption;
        Icon icon = Icon::Information;
        Buttons buttons = Buttons::Ok;
        Result defaultResult = Result::Ok; // what the headless box answers
        // Null: only the user closes the box.
        std::shared_ptr<Withdrawal> withdrawal;
    };

    virtual ~MessageBox() = default;
    // Shows the box on the main thread and returns the user's answer.
    virtual Result show(const Request& request) = 0;

    // The answer of a box closed without a button (or withdrawn): the "no" side of the question.
    static Result dismissAnswer(Buttons buttons);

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
// `whileOpen` runs as the box's own loop would, before the answer; a request withdrawn by then is
// answered as dismissed and keeps its queued answer.
class RecordingMessageBox : public MessageBox {
public:
    Result show(const Request& request) override;
    std::vector<Request> requests;
    std::vector<Result> answers;
    std::function<void(const Request&)> whileOpen;
};

} // namespace System
