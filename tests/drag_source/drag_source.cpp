// A small window that offers a drag, for the drop tests: a test moves the X pointer with xdotool
// from this window onto the window under test. Tells on standard output what the drag saw:
//   ready                      the window is shown
//   begin                      the drag started
//   action N                   the drop site answered with GdkDragAction N (2 = copy, 0 = no drop)
//   failed N                   the drag ended without a drop taken (GtkDragResult N)
//   finished                   the drop site finished the drop
//   end                        the drag is over
//
//   drag_source X Y uris URI...   offers "text/uri-list" with the URIs
//   drag_source X Y text TEXT     offers only text
// The window is 100 x 100 pixels at (X, Y); the program ends after the drag or after 20 seconds.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> offered;
bool offersUris = false;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void dataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer) {
    if (info == 0) {
        std::vector<gchar*> uris;
        for (auto& uri : offered) uris.push_back(uri.data());
        uris.push_back(nullptr);
        gtk_selection_data_set_uris(data, uris.data());
    } else {
        gtk_selection_data_set_text(data, offered.empty() ? "" : offered.front().c_str(), -1);
    }
}

void actionChanged(GdkDragContext*, GdkDragAction action, gpointer) { say("action " + std::to_string(action)); }
void finished(GdkDragContext*, gpointer) { say("finished"); }

void begin(GtkWidget*, GdkDragContext* context, gpointer) {
    say("begin");
    g_signal_connect(context, "action-changed", G_CALLBACK(actionChanged), nullptr);
    g_signal_connect(context, "dnd-finished", G_CALLBACK(finished), nullptr);
}

gboolean failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
    say("failed " + std::to_string(result));
    return TRUE; // no animation back to the source
}

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void end(GtkWidget*, GdkDragContext*, gpointer) {
    say("end");
    g_timeout_add(300, quit, nullptr);
}

gboolean mapped(GtkWidget*, GdkEvent*, gpointer) {
    say("ready");
    return FALSE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || !gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "usage: drag_source X Y uris|text DATA...\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    offersUris = std::strcmp(argv[3], "uris") == 0;
    for (int i = 4; i < argc; ++i) offered.emplace_back(argv[i]);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    gtk_window_move(GTK_WINDOW(window), x, y);
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);

    GtkTargetEntry uris{const_cast<gchar*>("text/uri-list"), 0, 0};
    GtkTargetEntry text{const_cast<gchar*>("text/plain;charset=utf-8"), 0, 1};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, offersUris ? &uris : &text, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(dataGet), nullptr);
    g_signal_connect(area, "drag-begin", G_CALLBACK(begin), nullptr);
    g_signal_connect(area, "drag-failed", G_CALLBACK(failed), nullptr);
    g_signal_connect(area, "drag-end", G_CALLBACK(end), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(mapped), nullptr);
    gtk_widget_add_events(window, GDK_STRUCTURE_MASK);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_timeout_add(20000, quit, nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
