"""Pages of the hosts other than the application's: the site, the two video embed hosts,
the Supabase project host and one host outside the in-window list."""

import html

from page_kit import page


def embed_page(name):
    def handler(q, cfg):
        return page(name, f"<p>{html.escape(name)}</p>", "report({page: 'embed', event: 'loaded'});")
    return handler


def route(host, path, query, cfg):
    """Any page of those hosts, or None."""
    if host == cfg.site_host:
        return page("Halvora web sitesi", "<h1>halvora</h1>")
    if host == cfg.youtube_host and path.startswith("/embed/"):
        return embed_page("YouTube gomulu")(query, cfg)
    if host == cfg.vimeo_host and path.startswith("/video/"):
        return embed_page("Vimeo oynatici")(query, cfg)
    if host == cfg.supabase_host:
        return (200, [("Content-Type", "application/json"),
                      ("Access-Control-Allow-Origin", f"https://{cfg.app_host}")], b"{}")
    if host == cfg.outside_host:
        return page("Disari sayfa", "<h1>Disari</h1>")
    return None
