/* The least a program drawing the app's screens does: Cairo and Pango set up, one
   Arabic line shaped and drawn into a 720 x 1280 surface, nothing written. */
#include <pango/pangocairo.h>

int main(void)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 720, 1280);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans Arabic 16");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_auto_dir(layout, TRUE);
    pango_layout_set_text(layout, "\xd8\xaa\xd8\xb3\xd8\xac\xd9\x8a\xd9\x84 \xd8\xa7\xd9\x84\xd8\xaf\xd8\xae\xd9\x88\xd9\x84", -1);
    cairo_move_to(cr, 20, 20);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    int ink = cairo_image_surface_get_data(surface)[0];
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ink == 256; /* keeps the drawing from being thrown away */
}
