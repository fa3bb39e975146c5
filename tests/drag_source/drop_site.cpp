// A small window that takes dropped files, for the drag tests: a test drags from the window under
// test onto this one with xdotool. Tells on standard output what arrived:
//   ready                      the window is shown
//   uri URI                    one URI of a dropped "text/uri-list", one line each
//   dropped                    the drop is complete
//
//   drop_site X Y              the window is 200 x 200 pixels at (X, Y)
// The program ends after a drop or after 20 seconds.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time, gpointer) {
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri && *uri; ++uri) say(std::string("uri ") + *uri);
    g_strfreev(uris);
    gtk_drag_finish(context, uris != nullptr, FALSE, time);
    say("dropped");
    g_timeout_add(300, quit, nullptr);
}

gboolean mapped(GtkWidget*, GdkEvent*, gpointer) {
    say("ready");
    return FALSE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || !gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "usage: drop_site X Y\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drop site");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_drag_dest_set(area, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(area);
    g_signal_connect(area, "drag-data-received", G_CALLBACK(received), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(mapped), nullptr);
    gtk_widget_add_events(window, GDK_STRUCTURE_MASK);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_timeout_add(20000, quit, nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
