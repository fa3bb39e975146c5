#pragma once
// The program's own savers, registered before any plug-in: AVI, PNG, JPEG.
namespace Plugin {

class OutputService;

void registerBuiltinSavers(OutputService& service);

} // namespace Plugin
