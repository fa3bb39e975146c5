#pragma once
// What the tests of presets and palettes share: a fresh data folder for %Default%, the main ini in
// memory for the menu settings, and a message box that records the dialogs.
#include "foundation/message_box.h"
#include "tests/effect/memory_setting_store.h"
#include "tests/foundation/data_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace RegistryTest {

class PresetFixture : public ::testing::Test {
protected:
    void SetUp() override { previousBox = System::MessageBox::install(box); }
    void TearDown() override { System::MessageBox::install(previousBox); }

    // The texts of the dialogs shown so far.
    std::vector<std::string> dialogTexts() const {
        std::vector<std::string> texts;
        for (const auto& request : box->requests) texts.push_back(request.text);
        return texts;
    }

    TestSupport::DataFolder data;
    MemoryStore store;
    StoreScope storeScope{store};
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
};

} // namespace RegistryTest
