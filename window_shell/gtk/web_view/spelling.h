#pragma once
// Spell checking in the web view's editable content (text areas, text inputs, editable
// elements), in the user's languages, with WebKit's own marks and context-menu suggestions.

#include <webkit/webkit.h>

namespace halvora::shell::gtk {

// Main thread, once `view`'s first page has loaded; later calls do nothing. Chooses the
// languages (web_view/spelling_languages.h) from the user's locale and the dictionaries the
// spelling library (enchant, which WebKit uses) reports installed, and turns checking on
// in the view's web context for them. Without a dictionary for any of them checking stays
// off, silently. A field the page marks spellcheck="false" is never checked: WebKit
// honours the attribute.
//
// When: WebKit loads the dictionaries as soon as it is given the languages, on the calling
// thread, and offers no other way. Hunspell's Turkish dictionary alone holds the main
// thread about 0.4 s (and takes ~35 MB). Made at start, that delayed the first page by as
// much; made as soon as the page had loaded, it sometimes came before the page's first
// frame reached the screen and held the page off it for as long (up to a second on a busy
// machine). So it waits for the window to be drawn after the load, then a second more
// (kSpellingAfterPaintMs) for the page to settle, and runs at low priority.
void enable_spell_checking(WebKitWebView* view);

// The wait after the first frame drawn once the first page has loaded.
inline constexpr unsigned kSpellingAfterPaintMs = 1000;

}  // namespace halvora::shell::gtk
