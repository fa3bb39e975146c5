// "YUVの設定" of the movie source in the running program: when the file control offers it, what
// its menu holds, and the choice as an edit of the focused object that undo takes back.
#include "effect/effect_file_services.h"
#include "effects/movie_sources.h"
#include "effects/yuv_setting.h"
#include "foundation/service.h"
#include "media/yuv_format.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "ui/settings/effect_item_list_control.h"
#include "ui/settings/effect_setting.h"
#include "ui/settings/setting_component.h"
#include "ui/window/window_menu.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;
using namespace Effect;

// Movies whose frames come in a given format; the program's own readers stand aside meanwhile.
class FormatFiles : public EffectFileServices {
public:
    // The initialiser reads the services in use before the body replaces them, so previous_ holds
    // what the destructor puts back. Lifetimes must nest: of two such objects, the one made last
    // has to go first.
    FormatFiles() : previous_(effectFileServices()) { setEffectFileServices(this); }
    ~FormatFiles() override { setEffectFileServices(previous_); }
    bool isSvgFile(std::string_view) override { return false; }
    bool loadsAsSvgDocument(std::string_view) override { return false; }
    bool isMediaExtension(std::string_view) override { return true; }
    // A path outside the table answers nullopt, as a file that cannot be opened would, so the
    // tests get a missing movie without touching the disk. The media kind is ignored.
    std::optional<MediaFileFacts> openMediaFile(std::string_view path, EffectMedia) override {
        const auto found = formats.find(std::string(path));
        if (found == formats.end()) return std::nullopt;
        MediaFileFacts facts;
        facts.hasVideo = true;
        facts.frameCount = 60;
        facts.rate = 30;
        facts.scale = 1;
        facts.pixelFormat = found->second;
        return facts;
    }
    unsigned mediaChangeCounter() override { return ++counter_; } // always read anew

    std::map<std::string, int> formats{{"/m/rgb.avi", 87}, {"/m/yuy2.avi", 107}, {"/m/yc48.avi", 13}};

private:
    EffectFileServices* previous_;
    unsigned counter_ = 0;
};

// Gives a test a running program of its own, with FormatFiles in place of the file services, and
// the scene that is current in it.
class YuvSetting : public X::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // GTEST_SKIP returns only from the base SetUp, so without this check the program would be
        // started with no display.
        if (IsSkipped()) return;
        program = std::make_unique<TestSupport::InProcessProgram>();
        // Comes after the program, so that it replaces whatever services are installed by then.
        files = std::make_unique<FormatFiles>();
        scene = System::Service<Edit::EditService>::get().getCurrentScene();
    }
    void TearDown() override {
        // Reverse order of SetUp: the former services are back and the scene is let go before the
        // program ends. After a skip the pointers are null and the resets do nothing.
        files.reset();
        scene.reset();
        program.reset();
    }

    // A new object of the effect on the layer; its source when that is a movie source.
    std::shared_ptr<Edit::Object> add(const char* effect, int layer) {
        auto object = scene->createObject(effect, layer, 0, 59);
        scene->flushLayers();
        return object;
    }
    static MovieLoad& movieOf(const std::shared_ptr<Edit::Object>& object) {
        // The movie source must be the object's first effect; the cast to a reference throws
        // std::bad_cast for another kind, which fails the test.
        return dynamic_cast<MovieLoad&>(*object->effects.front());
    }

    std::unique_ptr<TestSupport::InProcessProgram> program;
    std::unique_ptr<FormatFiles> files;
    std::shared_ptr<Edit::Scene> scene;
};

TEST_F(YuvSetting, IsOfferedForYuvFramesWhileTheFocusedObjectShowsVideo) {
    const auto movie = add("動画ファイル", 0);
    const auto sound = add("音声ファイル", 1);
    struct Case {
        const char* path;
        std::shared_ptr<Edit::Object> focus;
        bool offered;
    };
    // The yuy2.avi rows differ just in the focus: the setting is offered with the movie focused,
    // but not with the sound object or with no focus. gone.avi is not in the table of FormatFiles,
    // so its frame format stays unknown.
    const Case cases[] = {
        {"/m/rgb.avi", movie, false},
        {"/m/yuy2.avi", movie, true},
        {"/m/yc48.avi", movie, true},
        {"/m/gone.avi", movie, false},
        {"/m/yuy2.avi", sound, false},
        {"/m/yuy2.avi", nullptr, false},
        {"", movie, false},
    };
    for (const auto& c : cases) {
        movieOf(movie).fileItem.setFilePath(c.path);
        scene->focusObject = c.focus;
        EXPECT_EQ(offersYuvSetting(movieOf(movie), scene->focusObject.get()), c.offered)
            << c.path
            << (c.focus == sound ? " (sound focused)"
                : c.focus        ? ""
                                 : " (no focus)");
    }
}

TEST_F(YuvSetting, TheMenuNamesTheSettingsAndGreysTheRangeFor16BitFrames) {
    auto& source = movieOf(add("動画ファイル", 0));
    const auto& table = Media::YUVformat::inputTable();
    ASSERT_FALSE(table.empty());

    source.fileItem.setFilePath("/m/yuy2.avi");
    source.yuv.colorSpace = 2;
    source.yuv.range = 1;
    auto menu = makeYuvMenu(source);
    // One entry more than the table: entry 0 is the automatic choice and table[i] stands at i + 1.
    // colorSpace counts the same way, so 2 checks the entry of table[1].
    ASSERT_EQ(menu.colorSpaces.size(), table.size() + 1);
    EXPECT_EQ(menu.colorSpaces[0].text, "自動");
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(menu.colorSpaces[i + 1].text, table[i].name);
        EXPECT_EQ(menu.colorSpaces[i + 1].checked, i + 1 == 2) << i;
    }
    EXPECT_FALSE(menu.colorSpaces[0].checked);
    EXPECT_TRUE(menu.rangeEnabled);
    ASSERT_EQ(menu.ranges.size(), 2u);
    EXPECT_EQ(menu.ranges[0].text, "Limited");
    EXPECT_EQ(menu.ranges[1].text, "Full");
    EXPECT_FALSE(menu.ranges[0].checked);
    EXPECT_TRUE(menu.ranges[1].checked);

    source.yuv.colorSpace = 0;
    EXPECT_TRUE(makeYuvMenu(source).colorSpaces[0].checked);

    source.fileItem.setFilePath("/m/yc48.avi");
    menu = makeYuvMenu(source);
    EXPECT_FALSE(menu.rangeEnabled);
    EXPECT_TRUE(menu.ranges.empty());
}

TEST_F(YuvSetting, AChoiceIsAnEditOfTheFocusedObjectThatUndoTakesBack) {
    const auto focused = add("動画ファイル", 0);
    const auto other = add("動画ファイル", 1);
    for (const auto& object : {focused, other}) movieOf(object).fileItem.setFilePath("/m/yuy2.avi");
    scene->focusObject = focused;

    EXPECT_FALSE(chooseYuvSetting(movieOf(other), scene->focusObject, YuvChoice::ColorSpace, 1))
        << "not the focused object";
    EXPECT_EQ(movieOf(other).yuv.colorSpace, 0);

    ASSERT_TRUE(chooseYuvSetting(movieOf(focused), scene->focusObject, YuvChoice::ColorSpace, 1));
    ASSERT_TRUE(chooseYuvSetting(movieOf(focused), scene->focusObject, YuvChoice::Range, 1));
    EXPECT_EQ(movieOf(focused).yuv.colorSpace, 1);
    EXPECT_EQ(movieOf(focused).yuv.range, 1);

    auto& undo = Undo::UndoService::get();
    // Undo goes backwards: the range was chosen last, so it returns to 0 first while the colour
    // space stays 1. Both returning at once would mean that the two choices shared a step.
    undo.undo();
    EXPECT_EQ(movieOf(focused).yuv.range, 0) << "the range choice undone";
    EXPECT_EQ(movieOf(focused).yuv.colorSpace, 1);
    undo.undo();
    EXPECT_EQ(movieOf(focused).yuv.colorSpace, 0) << "the colour space choice undone";
}

// The file row of the movie the setting panel shows.
Component::EffectItemFileControl* fileRowOf(const std::shared_ptr<Edit::Object>& object) {
    // The focus decides which object the panel shows, so it is set before the panel is searched.
    // Null comes back when there is no panel, no block or no file control for the item; callers
    // check for it.
    System::Service<Edit::EditService>::get().setFocusObject(object);
    auto* panel = TestSupport::findPanel<Component::SettingComponent>();
    if (!panel || panel->blocks.empty()) return nullptr;
    auto& source = dynamic_cast<MovieLoad&>(*object->effects.front());
    return dynamic_cast<Component::EffectItemFileControl*>(panel->blocks.front()->findItemControl(&source.fileItem));
}

std::string yuvMenuLabel(GtkWidget* item) {
    // A choice and a submenu's item keep their text in different places, so the label widget is
    // tried first and the item's own label second.
    if (GtkWidget* label = Window::menuItemTextLabel(item)) return gtk_label_get_text(GTK_LABEL(label));
    const char* folder = gtk_menu_item_get_label(GTK_MENU_ITEM(item)); // a submenu's item
    return folder ? folder : "";
}

TEST_F(YuvSetting, TheFileRowOfAYuvMovieOpensTheMenuAndAChoiceIsOneStep) {
    const auto rgb = add("動画ファイル", 0);
    const auto yuy2 = add("動画ファイル", 1);
    movieOf(rgb).fileItem.setFilePath("/m/rgb.avi");
    movieOf(yuy2).fileItem.setFilePath("/m/yuy2.avi");
    auto* plain = fileRowOf(rgb);
    ASSERT_NE(plain, nullptr);
    // Checked before the next fileRowOf call, because the pointer leads into the panel, which then
    // shows the other object.
    EXPECT_FALSE(plain->fileMenu.build) << "RGB frames: no button";
    EXPECT_EQ(plain->caption->iconBitmap, nullptr);

    auto* row = fileRowOf(yuy2);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->fileMenu.build);
    EXPECT_EQ(row->caption->iconToolTipText, "YUVの設定");
    EXPECT_NE(row->caption->iconBitmap, nullptr);

    std::vector<std::string> folders;
    std::vector<std::string> spaces;
    // The hook acts as the user: it reads the open menu, picks an entry and closes the menu. It
    // refers to the two local lists, so it is taken out again after the click.
    Window::PopupMenu::onShown = [&](Window::PopupMenu& shown) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(shown.menu()));
        for (GList* i = items; i; i = i->next) {
            auto* item = GTK_MENU_ITEM(i->data);
            folders.push_back(yuvMenuLabel(GTK_WIDGET(item)));
            GtkWidget* sub = gtk_menu_item_get_submenu(item);
            // Once spaces is filled, later submenus are named in folders but not entered, so only
            // the first submenu is read and used.
            if (!sub || !spaces.empty()) continue;
            GList* entries = gtk_container_get_children(GTK_CONTAINER(sub));
            for (GList* e = entries; e; e = e->next) spaces.push_back(yuvMenuLabel(GTK_WIDGET(e->data)));
            // Activates the second entry: the automatic choice before it is already in force and
            // would show no change, while this one takes colorSpace from 0 to 1.
            if (entries && entries->next) gtk_menu_item_activate(GTK_MENU_ITEM(entries->next->data));
            g_list_free(entries);
        }
        g_list_free(items);
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown.menu()));
    };
    auto& undo = Undo::UndoService::get();
    // Counted once the objects and paths are in place, so the one step more comes from the menu
    // choice.
    const auto steps = scene->undoHistory.steps.size();
    row->caption->iconClickHandler(*row->caption);
    Window::PopupMenu::onShown = nullptr;
    EXPECT_EQ(folders, (std::vector<std::string>{"YUV色空間", "YUVレンジ"}));
    ASSERT_GE(spaces.size(), 2u);
    EXPECT_EQ(spaces[0], "自動");
    EXPECT_EQ(movieOf(yuy2).yuv.colorSpace, 1) << "the first named setting chosen";
    EXPECT_EQ(scene->undoHistory.steps.size(), steps + 1);
    undo.undo();
    EXPECT_EQ(movieOf(yuy2).yuv.colorSpace, 0);
}

} // namespace
