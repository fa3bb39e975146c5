#pragma once
// The object model's settings answered by the running services: the frame-rate presets of the
// system document and the "Name" table of the translation service. The program entry installs one
// while the edit service lives.
#include "model/model_settings.h"

namespace Edit {

class ServiceModelSettings : public ModelSettings {
public:
    // Empty while the setting service does not exist.
    std::vector<std::pair<std::string, std::string>> getFrameRateLines() const override;
    std::string translateName(const std::string& word) const override;
};

} // namespace Edit
