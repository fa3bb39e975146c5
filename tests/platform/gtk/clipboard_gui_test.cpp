/*
 * Puts text and images on the real GTK clipboard and checks what comes back, so a display is
 * needed. One small sample image and its expected RGBA bytes serve the image tests: first
 * converted to a pixbuf directly, then sent through the clipboard, then posted by a worker thread
 * through the event service. The last test damages the sample and catches the resulting error box
 * with a recording one.
 */
#include "platform/gtk/clipboard.h"

#include "foundation/error_dialog.h"
#include "foundation/event_service.h"
#include "foundation/message_box.h"
#include "tests/captured_log.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <thread>

namespace {

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test's body from running.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        // Drops what an earlier test left, so that no test passes on its content.
        gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    }
};

// A 3 × 2 image in premultiplied BGRA, top row first: opaque red, half-transparent green, fully
// transparent (its colour bytes must not leak out); then opaque white, quarter-alpha blue, black.
System::ClipboardImage sampleImage() {
    return {3, 2, {0,   0,   255, 255, 0,  64, 0, 128, 9, 9, 9, 0, //
                   255, 255, 255, 255, 64, 0,  0, 64,  0, 0, 0, 255}};
}

// Copies the pixels into tightly packed RGBA rows. The stride may include padding at the end of a
// row, and a pixbuf without alpha gets 255 as its fourth byte.
std::vector<std::uint8_t> rgbaRows(GdkPixbuf* pixbuf) {
    std::vector<std::uint8_t> bytes;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x)
            for (int c = 0; c < 4; ++c) bytes.push_back(c < channels ? pixels[y * stride + x * channels + c] : 255);
    return bytes;
}

// Each colour is divided by its alpha and red and blue change places: green 64 at alpha 128 gives
// 64 × 255 / 128 = 127.5, rounded to 128, and blue 64 at alpha 64 gives 255. At alpha 0 the colour
// becomes 0, not the sample's 9.
const std::vector<std::uint8_t> expectedRgba = {255, 0,   0,   255, 0, 128, 0,   128, 0, 0, 0, 0, //
                                                255, 255, 255, 255, 0, 0,   255, 64,  0, 0, 0, 255};

TEST_F(ClipboardTest, ImageBecomesAnUnpremultipliedRgbaPixbuf) {
    GdkPixbuf* pixbuf = System::Clipboard::createPixbuf(sampleImage());
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 3);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 2);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    EXPECT_EQ(rgbaRows(pixbuf), expectedRgba);
    g_object_unref(pixbuf);
}

TEST_F(ClipboardTest, TextMakesTheRoundTrip) {
    ASSERT_TRUE(System::Clipboard::setText("シーン 1\nline two"));
    std::string text;
    ASSERT_TRUE(System::Clipboard::getText(text));
    EXPECT_EQ(text, "シーン 1\nline two");
}

TEST_F(ClipboardTest, ImageReachesTheClipboardAndIsNoText) {
    ASSERT_TRUE(System::Clipboard::setImage(sampleImage()));
    GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 3);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 2);
    EXPECT_EQ(rgbaRows(pixbuf), expectedRgba);
    g_object_unref(pixbuf);

    // An image without text is an ordinary case: the answer is false, the string keeps its value
    // and nothing is logged.
    TestSupport::CapturedLog log;
    std::string text = "unchanged";
    EXPECT_FALSE(System::Clipboard::getText(text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ClipboardTest, ImagePostedFromAWorkerIsPutOnTheClipboardLater) {
    Event::EventService events;
    events.clipboardImageHandler = [](const System::ClipboardImage& image) { System::Clipboard::setImage(image); };
    // The worker hands the image over and goes on at once; it does not wait for the main thread.
    std::thread worker([] {
        auto image = std::make_shared<System::ClipboardImage>(sampleImage());
        EXPECT_TRUE(Event::EventService::postImage(std::move(image)));
    });
    // Joining before dispatching proves the point: a worker that waited for the main thread would
    // hang here.
    worker.join();
    // Runs the handler on this thread, which is the one that uses GTK.
    events.dispatchPending();
    GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 3);
    g_object_unref(pixbuf);
}

TEST_F(ClipboardTest, InvalidImageIsShownAsAnErrorAndAnswersFalse) {
    auto box = std::make_shared<System::RecordingMessageBox>();
    auto previous = System::MessageBox::install(box);
    System::ClipboardImage image = sampleImage();
    // Leaves 23 bytes where 3 × 2 pixels of 4 bytes need 24.
    image.pixels.pop_back();
    EXPECT_FALSE(System::Clipboard::setImage(image));
    // Put back before the fatal check below, which could leave the test early.
    System::MessageBox::install(previous);
    ASSERT_EQ(box->requests.size(), 1u);
    EXPECT_EQ(box->requests[0].caption, System::exceptionDialogCaption());
    EXPECT_NE(box->requests[0].text.find("invalid image."), std::string::npos);
}

} // namespace
