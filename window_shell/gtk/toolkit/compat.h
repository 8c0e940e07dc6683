#pragma once
// The toolkit calls whose spelling depends on the GTK release we are built against: Debian 12
// has GTK 4.8, Debian 13 GTK 4.18. Each call is the newer one where the toolkit we build
// against has it (chosen at compile time by GTK's version checks), the older one otherwise.
// Written December 2026; once the oldest release we build on has GTK 4.12, the first two
// reduce to the newer calls.

#include <graphene.h>
#include <gtk/gtk.h>

#include <optional>

namespace halvora::shell::gtk::compat {

// `point` of `from` in the coordinates of `to`, when the two widgets share an ancestor.
// GTK 4.10 brought gtk_widget_compute_point; 4.12 deprecated gtk_widget_translate_coordinates.
inline std::optional<graphene_point_t> compute_point(GtkWidget* from, GtkWidget* to,
                                                     graphene_point_t point) {
#if GTK_CHECK_VERSION(4, 10, 0)
  graphene_point_t out;
  if (!gtk_widget_compute_point(from, to, &point, &out)) return std::nullopt;
  return out;
#else
  double x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(from, to, point.x, point.y, &x, &y)) return std::nullopt;
  return graphene_point_t{static_cast<float>(x), static_cast<float>(y)};
#endif
}

// Loads a style sheet held in memory (a NUL-terminated text). GTK 4.12 brought
// gtk_css_provider_load_from_string and deprecated gtk_css_provider_load_from_data.
inline void load_css(GtkCssProvider* provider, const char* css) {
#if GTK_CHECK_VERSION(4, 12, 0)
  gtk_css_provider_load_from_string(provider, css);
#else
  gtk_css_provider_load_from_data(provider, css, -1);
#endif
}

}  // namespace halvora::shell::gtk::compat
