#pragma once
// Spell checking in the web view's editable content (text areas, text inputs, editable
// elements), in the user's languages, with WebKit's own marks and context-menu suggestions.

#include <webkit/webkit.h>

namespace halvora::shell::gtk {

// Main thread, once, at start. Chooses the languages (spelling_languages.h) from the
// user's locale and the dictionaries the spelling library (enchant, which WebKit uses)
// reports installed, and turns checking on in `context` for them. Without a dictionary
// for any of them checking stays off, silently. A field the page marks
// spellcheck="false" is never checked: WebKit honours the attribute.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace halvora::shell::gtk
