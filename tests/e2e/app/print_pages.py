"""Pages of the application host that print: on load, twice in a row, before leaving, on
clicks (with a same-origin frame that prints)."""

from page_kit import block, page, script


def print_on_load(q, cfg):
    # Prints once after load and stays; reports the title right after the call and 1.5 s
    # later (well past the shell's 400 ms fallback). With next=<path> it then goes there.
    return page("Yazdirma sayfasi", "<h1>Yazdirma sayfasi</h1><p>Bu sayfa yazdirilir.</p>",
                script("print.js", next=q.get("next", [""])[0]))


def print_twice(q, cfg):
    # Two print calls in a row, the second while the first one's signal is still the title,
    # then a third one 50 ms later, within the first one's 250 ms backup timer.
    return page("Iki kez yazdir", "<h1>Iki kez yazdir</h1>", script("print_twice.js"))


def print_away(q, cfg):
    # Prints and navigates away within 100 ms.
    return page("Yazdir ve git", "<h1>Yazdir ve git</h1>", script("print_away.js"))


def print_click(q, cfg):
    # Block 0: each click calls window.print() in the top-level page. The page watches its
    # title every 5 ms and reports, per call, the wall-clock time of the call and of the
    # first moment its own title was back, the title then, and __hvPrintTitle; 1.5 s after
    # the call (well past the shell's 400 ms fallback) it reports "settled".
    # Block 1: a same-origin frame that calls window.print() when clicked (see print-frame).
    # Block 2: two print calls in a row, the second while the title is still the signal,
    # then a third 50 ms later, within the first one's 250 ms backup timer.
    body = (block(0, "Yazdir", ' id="print"')
            + block(1, '<iframe id="f" src="/test/print-frame" '
                       'style="width:560px;height:150px"></iframe>')
            + block(2, "Iki kez yazdir", ' id="twice"'))
    return page("Tiklayip yazdir", body, script("print_click.js"))


def print_frame(q, cfg):
    # A same-origin frame: a click anywhere in it calls the frame's own window.print(); it
    # reports the call, and again 1.5 s later (well past the shell's 400 ms fallback).
    return page("Yazdirma cercevesi",
                '<div style="position:absolute;inset:0;background:#eef">Cercevede yazdir</div>',
                script("print_frame.js"))


PAGES = {
    "/test/print": print_on_load,
    "/test/print-twice": print_twice,
    "/test/print-away": print_away,
    "/test/print-click": print_click,
    "/test/print-frame": print_frame,
}


def route(host, path, query, cfg):
    """The print pages, or None."""
    handler = PAGES.get(path) if host == cfg.app_host else None
    return handler(query, cfg) if handler else None
