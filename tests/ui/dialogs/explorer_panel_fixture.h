/*
 * Lets tests build explorer panels against one shared host and wait on their asynchronous folder
 * listings. SetUp redirects process-wide state: the message box, the name dialog, the bookmark
 * file path and the shared bookmark list. TearDown puts it back, so one test does not leak into
 * the next. A test calls make(), then browse(), or settle() after pressing a button. The name
 * dialog logs its question in asked and replies from answer, which a test sets beforehand.
 */
#pragma once
// Media explorer panels in a panel host of their own, with the services they use, a recording
// message box, a name dialog that answers what the test says, and a bookmark file in a fresh
// data folder. No window: nothing is drawn.
#include "foundation/event_service.h"
#include "foundation/message_box.h"
#include "foundation/service.h"
#include "foundation/setting_service.h"
#include "tests/foundation/data_folder.h"
#include "tests/test_support.h"
#include "tests/ui/window/explorer_home.h"
#include "ui/dialogs/explorer_bookmarks.h"
#include "ui/dialogs/explorer_component.h"
#include "ui/window/window_mouse_service.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ExplorerTest {

namespace fs = std::filesystem;
using Component::Bookmark;
using Component::BookmarkList;
using Component::ExplorerComponent;

// Holds plain addresses; the panels themselves belong to the fixture's unique_ptrs.
class Host : public Window::PanelHost {
public:
    int layoutWidth() const override { return 1000; }
    int layoutHeight() const override { return 600; }
    int separatorSize() const override { return 5; }
    void addPanel(Window::WindowClient& panel) override { panels.push_back(&panel); }
    void removePanel(Window::WindowClient& panel) override { std::erase(panels, &panel); }
    std::vector<Window::WindowClient*> panels;
};

class ExplorerPanel : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(TestSupport::ExplorerHome::desktop());
        Setting::SettingService::acquire();
        Window::WindowMouseService::acquire();
        System::Service<Event::EventService>::acquire();
        previousBox = System::MessageBox::install(box);
        previousDialog = ExplorerComponent::nameDialog();
        // Captures this, so TearDown has to put the previous dialog back. The proposed name is
        // logged before it is overwritten, and a cancel leaves it as it was.
        ExplorerComponent::nameDialog() = [this](const std::string& title, std::string& name) {
            asked.push_back(title + ":" + name);
            if (!answer) return false;
            name = *answer;
            return true;
        };
        ExplorerComponent::bookmarkFile() = bookmarkFile();
        BookmarkList::shared().reset();
        fs::create_directories(media / "Sample.take2");
        fs::create_directories(media / "Music");
    }
    void TearDown() override {
        // Panels go while the services, the host and the bookmark path still stand, because the
        // first panel writes a changed list as it is destroyed.
        panels.clear();
        BookmarkList::shared().reset();
        ExplorerComponent::bookmarkFile().clear();
        ExplorerComponent::nameDialog() = previousDialog;
        System::MessageBox::install(previousBox);
        System::Service<Event::EventService>::release();
        Window::WindowMouseService::release();
        Setting::SettingService::release();
    }

    std::string bookmarkFile() const { return (data.path() / "explorer.ini").string(); }
    ExplorerComponent& make(int index) {
        // Held by pointer, so references from earlier calls stay valid when the vector grows.
        panels.push_back(std::make_unique<ExplorerComponent>(host, index));
        return *panels.back();
    }
    // Browses and iterates the main context until the folder's listing has arrived.
    static bool browse(ExplorerComponent& panel, const fs::path& folder) {
        if (!panel.browser->browseToPath(folder.string())) return false;
        return settle(panel, folder.string());
    }
    static bool settle(ExplorerComponent& panel, const std::string& path) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Both tests are needed: before a listing starts the panel is idle but still on the old
        // path.
        while (panel.browser->isListing() || panel.browser->currentPath() != path) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Does not block, so the ten-second deadline is still checked when no event arrives.
            g_main_context_iteration(nullptr, FALSE);
        }
        return true;
    }

    TestSupport::DataFolder data;
    TestSupport::TempDir folder;
    // Initialised from folder, which must stay declared above it.
    const fs::path media = folder.path() / "media";
    Host host;
    std::shared_ptr<System::RecordingMessageBox> box = std::make_shared<System::RecordingMessageBox>();
    std::shared_ptr<System::MessageBox> previousBox;
    ExplorerComponent::NameDialog previousDialog;
    std::vector<std::string> asked;
    // Empty means the dialog is cancelled.
    std::optional<std::string> answer;
    std::vector<std::unique_ptr<ExplorerComponent>> panels;
};

} // namespace ExplorerTest
