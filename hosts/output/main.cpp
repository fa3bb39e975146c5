// pipe32lmo: serves one older 32-bit output plug-in to the program over two pipes.
#include "hosts/output/output_pipe32_client.h"

int main(int argc, char** argv) {
    return Plugin::runHostProgram(
        argc, argv, "pipe32lmo", [](System::Pipe& pipe) { return std::make_unique<Plugin::OutputPipe32Client>(pipe); });
}
