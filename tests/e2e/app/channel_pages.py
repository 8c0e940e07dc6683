"""The page command channel (window.__hvInvoke): a hostile test page of the application at
any path under /test/channel, frames that probe it, a page of the site, the services' link
clicks and a benchmark. Each case of the hostile page reports
{page: 'channel', suite, case, ok, value | error}."""

import html

from channel_edge_pages import EDGE_SUITES, channel_edge_route
from page_kit import HTML_TYPE, block, page, script

CHANNEL_FRAMES = """
<iframe id="same" src="/test/channel-frame"></iframe>
<iframe id="cross" src="https://{youtube}/embed/channel-frame"></iframe>
"""


def channel_page(q, cfg):
    suite = q.get("suite", ["granted"])[0]
    body = f"<h1>Kanal</h1><p>{html.escape(suite)}</p>"
    if suite == "frames":
        body += CHANNEL_FRAMES.format(youtube=html.escape(cfg.youtube_host))
    return page("Kanal", body, script("channel.js") + EDGE_SUITES + script("channel_run.js"))


def channel_frame(q, cfg):
    # A frame (same-origin or not) reports whether it has a function of its own and whether
    # it can reach the top page's.
    return page("Kanal cercevesi", "<p>cerceve</p>", script("channel_frame.js"))


def channel_site(q, cfg):
    # A page of another host that the window shows (the site): no function, no call.
    return page("Site kanal", "<h1>Site</h1>", script("channel_site.js"))


def channel_links(q, cfg):
    # Links for the services' page scripts: _blank https, _blank mailto, _blank http, a
    # plain https link of the site (for Control-click), and a _blank https link of a million
    # characters. Each click is counted, so a later report shows the same document took the
    # earlier clicks.
    links = [
        ("blank-https", f"https://{cfg.outside_host}/x?from=channel-blank", "_blank"),
        ("blank-mailto", "mailto:destek@halvora.com?subject=kanal", "_blank"),
        ("blank-http", f"http://{cfg.outside_host}/x?from=channel-blank", "_blank"),
        ("plain-site", f"https://{cfg.site_host}/?from=channel-ctrl", ""),
        ("blank-long", f"https://{cfg.outside_host}/" + "a" * 1_000_000, "_blank"),
    ]
    body = "".join(
        block(n, f'<a id="{i}" href="{html.escape(href)}"'
                 f'{" target=" + chr(34) + t + chr(34) if t else ""}'
                 f' style="display:block;width:100%;height:100%">{i}</a>')
        for n, (i, href, t) in enumerate(links))
    return page("Kanal baglantilari", body, script("channel_links.js"))


def channel_bench(q, cfg):
    # Median round trips (tests/e2e/bench/channel_bench.py).
    return page("Kanal olcumu", "<h1>Olcum</h1>", script("channel_bench.js"))


APP_PAGES = {
    "/test/channel-frame": channel_frame,
    "/test/channel-links": channel_links,
    "/test/channel-bench": channel_bench,
}


def route(host, path, query, cfg):
    """The channel's pages, or None when the request is not one of them."""
    if host == cfg.app_host:
        if path == "/test/channel" or path.startswith("/test/channel/"):
            return channel_page(query, cfg)
        edge = channel_edge_route(host, path, query, cfg, page, HTML_TYPE)
        if edge is not None:
            return edge
        handler = APP_PAGES.get(path)
        return handler(query, cfg) if handler else None
    if host == cfg.site_host and path == "/test/channel-site":
        return channel_site(query, cfg)
    if host == cfg.youtube_host and path == "/embed/channel-frame":
        return channel_frame(query, cfg)
    return None
