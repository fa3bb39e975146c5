#pragma once
// Connects the effect framework to the services it reads through installed seams: the main ini
// for menu definitions, effect.conf, the font list, the object frames of the project model, and
// the registry itself with the built-in movements and effects.
namespace Window {

// Installs the seams and builds the registry; the setting, font and GPU services must run.
void buildEffectRegistry();
// Releases the registry and removes the seams that point into running services.
void releaseEffectRegistry();

} // namespace Window
