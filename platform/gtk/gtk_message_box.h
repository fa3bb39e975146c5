#pragma once
// Message boxes as GTK message dialogs. A box is owned by the main window while one exists and
// is shown task-modal without an owner otherwise; either way it runs its own nested loop, so
// posted event commands and registered handles are still served while it is open.
#include "foundation/message_box.h"

#include <functional>

typedef struct _GtkWindow GtkWindow;

namespace System {

class GtkMessageBox : public MessageBox {
public:
    // `owner` answers the window that owns new boxes, or null when there is none.
    explicit GtkMessageBox(std::function<GtkWindow*()> owner = {});
    Result show(const Request& request) override;

private:
    std::function<GtkWindow*()> owner_;
};

} // namespace System
