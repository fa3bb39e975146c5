#include "tests/ui/window/in_process_program.h"

#include <gtk/gtk.h>

namespace TestSupport {

void InProcessProgram::build() {
    state_.displayOpened = gtk_init_check(nullptr, nullptr);
    Window::addProgramSteps(sequence_, state_);
    sequence_.build();
}

InProcessProgram::~InProcessProgram() {
    try {
        sequence_.release();
    } catch (...) {
        // A failed release is reported by the test that looks at the files; nothing to add here.
    }
}

} // namespace TestSupport
