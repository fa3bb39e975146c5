#pragma once
// Large memory pages for the frame-sized buffers. Every new frame-sized texture or image is
// touched page by page when it is first filled, and with 4 KiB pages those faults cost more than
// the fill itself (tens of milliseconds per 1920 x 1080 buffer on a virtual machine). The C
// library backs its large blocks with 2 MiB pages when its tunable asks for it, and it reads its
// tunables only when a program starts.
#include <optional>
#include <string>

namespace System {

// The tunables text to start with: the current one with the C library's large-page use added, or
// nothing when the current text already says how to use large pages (whatever it says: the
// user's choice, or this program's own start before).
std::optional<std::string> largePageTunables(const char* current);

// When large pages are not asked for yet and the system would give them, starts this program file
// again with the same arguments and the tunable set; returns only when it does not (sanitizer
// builds, no such system support, an exec that failed). Heap blocks of 4 MiB and more are mapped
// on their own from then on, so that their memory goes back when they are freed. Call first
// thing in main, before any thread starts.
void startWithLargePages(char** argv);

// Gives the free memory of every heap back to the system: the pages of free blocks inside the
// heaps as well as their free ends. For moments after much was let go at once (a project read
// by several threads, a frame-sized image released); it walks every heap, so never per frame.
void releaseFreeHeap();

} // namespace System
