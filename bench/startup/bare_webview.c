/* The smallest GTK + WebKitGTK program that shows one page: a window of the main window's size
 * whose web view loads the URL given as its only argument. The start-up benchmark runs it beside
 * the application to show what the engine alone costs. Closing the window ends it with status 0.
 *
 * Its pages may also call webkit.messageHandlers.echo.postMessage(text): the promise resolves to
 * the same value, answered in this process. The round-trip benchmark times these calls as the
 * engine's own page-to-native round trip beside the application's. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_destroy(GtkWidget* widget, gpointer data) {
  (void)widget;
  (void)data;
  gtk_main_quit();
}

/* Answers every message with the value it carried (the page sends a JSON text). */
static gboolean on_echo(WebKitUserContentManager* manager, JSCValue* value,
                        WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    g_printerr("usage: %s URL\n", argv[0]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 860);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);

  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  g_signal_connect(scripts, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), NULL);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "echo",
                                                                              NULL)) {
    g_printerr("%s: cannot register the echo handler\n", argv[0]);
    return 1;
  }
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(scripts);
  g_object_unref(scripts);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
