#pragma once
// The timeline panel that the program's start-up builds, taken out again for tests of the window's
// panel layout that place only panels of their own.
namespace TestSupport {

void withoutTimelinePanel();

} // namespace TestSupport
