// pipe32lmi: serves one older 32-bit input plug-in to the program over two pipes.
#include "hosts/input/input_pipe32_client.h"

int main(int argc, char** argv) {
    return Plugin::runHostProgram(argc, argv, "pipe32lmi",
                                  [](System::Pipe& pipe) { return std::make_unique<Plugin::InputPipe32Client>(pipe); });
}
