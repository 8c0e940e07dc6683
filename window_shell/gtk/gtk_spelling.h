#pragma once
// Spell checking in the web view's editable content (text areas, text inputs, editable
// elements), in the user's languages, with WebKit's own marks and context-menu suggestions.

#include <webkit/webkit.h>

namespace halvora::shell::gtk {

// Main thread, once the window's first page has loaded; later calls do nothing. Chooses
// the languages (spelling_languages.h) from the user's locale and the dictionaries the
// spelling library (enchant, which WebKit uses) reports installed, and turns checking on
// in `context` for them, from a low-priority idle callback. Without a dictionary for any
// of them checking stays off, silently. A field the page marks spellcheck="false" is
// never checked: WebKit honours the attribute.
//
// Why after the first page: WebKit loads the dictionaries as soon as it is given the
// languages, on the calling thread, and offers no other way. Hunspell's Turkish dictionary
// alone takes about 0.4 s (and ~35 MB); made at start, that delayed the first page by as
// much. Once the page is on the screen the main thread is mostly idle.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace halvora::shell::gtk
