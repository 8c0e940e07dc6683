"""Pages of the application host: the projects page and the root, and the pages that test
navigation, the page bridge, opening addresses, keys, video and new windows."""

import html
import os
import time
import urllib.parse

from page_kit import block, page, script


def app_projects(q, cfg):
    cards = "".join(
        f'<div class="card"><b>Proje {n}</b><p>Senaryo taslagi</p></div>' for n in range(1, 7)
    )
    return page("Projeler", f"<h1>Projeler</h1>{cards}",
                "report({page: 'projeler', event: 'loaded'});")


def app_root(q, cfg):
    return page("Halvora Kok", "<h1>Halvora</h1><p>Kok sayfa</p>",
                "report({page: 'root', event: 'loaded'});")


# The links of /test/links, one per block, in block order: (id, address).
def link_targets(cfg):
    return [
        ("outside", f"https://{cfg.outside_host}/x?from=links"),
        ("mail", "mailto:destek@halvora.com?subject=Merhaba"),
        ("http-app", f"http://{cfg.app_host}/projeler"),
        ("port", f"https://{cfg.app_host}:8443/projeler"),
        ("subdomain", f"https://x.{cfg.app_host}/projeler"),
        ("deep-link", "halvora:projeler/42"),
        ("tel", "tel:+905551112233"),
        ("site", f"https://{cfg.site_host}/?from=links"),
    ]


def app_links(q, cfg):
    body = "".join(
        block(n, f'<a id="{html.escape(i)}" href="{html.escape(href)}">{html.escape(i)}</a>')
        for n, (i, href) in enumerate(link_targets(cfg)))
    # Clicking anywhere in a block follows its link, so a click at the block's centre counts.
    # Every click is reported with a serial number, so a later click shows that the page that
    # took the earlier one is still the same document.
    return page("Baglantilar", body, script("links.js"))


def app_frame_outside(q, cfg):
    src = f"https://{cfg.outside_host}/frame"
    return page("Dis cerceve", f'<h1>Dis cerceve</h1><iframe id="f" src="{src}"></iframe>',
                "report({page: 'frame-outside', event: 'loaded'});")


def app_frame_video(q, cfg):
    src = f"https://{cfg.youtube_host}/embed/x"
    return page("Video cerceve", f'<h1>Video cerceve</h1><iframe id="f" src="{src}"></iframe>',
                "report({page: 'frame-video', event: 'loaded'});")


def app_frames(q, cfg):
    # Frames from a host outside the in-window list and from the two video hosts; reports
    # when the window's load event has fired (every frame settled, loaded or refused).
    frames = [
        ("outside", f"https://{cfg.outside_host}/frame?from=frames"),
        ("youtube", f"https://{cfg.youtube_host}/embed/frames"),
        ("vimeo", f"https://{cfg.vimeo_host}/video/frames"),
    ]
    body = "<h1>Cerceveler</h1>" + "".join(
        f'<iframe id="{i}" src="{html.escape(src)}"></iframe>' for i, src in frames)
    return page("Cerceveler", body, script("frames.js"))


def app_open(q, cfg):
    # Calls __hvOpenExternal with each "u" of the query in turn, 600 ms apart, reporting the
    # title right after each call, the time it took the page's own title to come back
    # (watched every 5 ms) and the title just before the next call.
    return page("Harici acma", "<h1>Harici acma</h1>", script("open.js", urls=q.get("u", [])))


# Two seconds of colour bars, 160x90 VP8 in WebM (made with GStreamer's videotestsrc and
# vp8enc): a format WebKit plays with the GStreamer plug-ins it depends on.
CLIP_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "clip.webm")


def app_clip(q, cfg):
    with open(CLIP_PATH, "rb") as f:
        return (200, [("Content-Type", "video/webm")], f.read())


def app_video(q, cfg):
    # The video at a known place of the page, played muted and in a loop; reports once it
    # has played half a second, or its error.
    body = ('<video id="v" src="/test/clip.webm" muted autoplay loop playsinline '
            'style="position:absolute; left:20px; top:120px; width:320px; height:180px">'
            '</video>')
    return page("Video", "<h1>Video</h1>" + body, script("video.js"))


def app_keys(q, cfg):
    # Undo on a key-down of "z" with the Command key, redo with Shift as well, dispatched on
    # the document; every key-down the document sees is reported.
    return page("Tuslar", "<h1>Tuslar</h1><p>Geri al / yinele dinleniyor.</p>", script("keys.js"))


def app_report(q, cfg):
    # What the top-level page sees, and what a same-origin frame sees of itself. With
    # round=1 the page then loads itself again as round 2 (the bridge must run on every load).
    round_ = q.get("round", [""])[0]
    src = "/test/report-frame?" + urllib.parse.urlencode({"round": round_})
    return page("Rapor", f'<h1>Rapor</h1><iframe id="f" src="{html.escape(src)}"></iframe>',
                script("report.js", round=round_))


def app_report_frame(q, cfg):
    return page("Rapor cercevesi", "<p>Cerceve</p>", script("report_frame.js"))


def app_window_open(q, cfg):
    # Click N anywhere calls window.open(target N) (a user gesture) with the N-th "target" of
    # the query (the last one again once they run out) and reports the result. With
    # button=1 block 0 holds a focused button, so that Enter (a keyboard's click) does it.
    inner = "Tikla: yeni pencere"
    if q.get("button") == ["1"]:
        inner = '<button id="ac" autofocus>Tikla: yeni pencere</button>'
    return page("Yeni pencere", block(0, inner),
                script("window_open.js", targets=q.get("target", ["/projeler"])))


def app_slow(q, cfg):
    try:
        ms = max(0, min(int(q.get("ms", ["3000"])[0]), 30000))
    except ValueError:
        ms = 3000
    time.sleep(ms / 1000)
    return page("Yavas", "<h1>Yavas sayfa</h1>", "report({page: 'slow', event: 'loaded'});")


def app_form(q, cfg):
    # What a screen reader must find in the page: a heading, a labelled field (focused once
    # loaded, so that one Tab moves to the button) and a button.
    body = ('<h1>Proje ayarlari</h1>'
            '<p><label for="ad">Proje adi</label> <input id="ad" type="text"></p>'
            '<p><button id="kaydet" type="button">Kaydet</button></p>')
    return page("Form", body, "document.getElementById('ad').focus();"
                              "report({page: 'form', event: 'loaded'});")


PAGES = {
    "/projeler": app_projects,
    "/": app_root,
    "/slow": app_slow,
    "/test/links": app_links,
    "/test/frame-outside": app_frame_outside,
    "/test/frame-video": app_frame_video,
    "/test/frames": app_frames,
    "/test/open": app_open,
    "/test/keys": app_keys,
    "/test/video": app_video,
    "/test/clip.webm": app_clip,
    "/test/report": app_report,
    "/test/report-frame": app_report_frame,
    "/test/window-open": app_window_open,
    "/test/form": app_form,
}


def route(host, path, query, cfg):
    """The application host's pages of this module, or None."""
    handler = PAGES.get(path) if host == cfg.app_host else None
    return handler(query, cfg) if handler else None
