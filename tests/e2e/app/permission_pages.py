"""Notification and permission pages of the test application.

app /test/notify: the application's notifications (scripts/notify.js), with a frame of the
YouTube host (/embed/notify) and one of the site (/test/notify-frame) that each report, on
their own host, what they are allowed (scripts/notify_frame.js); block 4 is a link to a page
of the site, /test/notify-frame, which reports the same from the top of the window.
app /test/permissions: one permission request per block (scripts/permissions.js).
"""

from page_kit import block, page, script

NOTIFY_LABELS = ["Bildir", "Yine bildir", "Kapat", "Izin iste"]
NOTIFY_FRAME_PATH = "/test/notify-frame"
PERMISSION_LABELS = ["Konum", "Mikrofon", "Kamera", "Ekran", "Imlec", "Pano", "Aygitlar"]


def notify_page(cfg):
    blocks = "".join(block(n, label) for n, label in enumerate(NOTIFY_LABELS))
    blocks += block(4, f'<a href="https://{cfg.site_host}{NOTIFY_FRAME_PATH}" style="flex:1;align-self:stretch">Site</a>')
    # The frames one below the other: the YouTube host's at page (640, 200), the site's at
    # (640, 480), each 480x270.
    frames = ('<div style="position:absolute;left:640px;top:200px;width:490px">'
              f'<iframe src="https://{cfg.youtube_host}/embed/notify"></iframe>'
              f'<iframe src="https://{cfg.site_host}{NOTIFY_FRAME_PATH}"></iframe></div>')
    return page("Bildirimler", blocks + frames, script("notify.js"))


def route(host, path, query, cfg):
    """The pages above, or None."""
    if host == cfg.app_host and path == "/test/notify":
        return notify_page(cfg)
    if host == cfg.app_host and path == "/test/permissions":
        blocks = "".join(block(n, label) for n, label in enumerate(PERMISSION_LABELS))
        return page("Izinler", blocks, script("permissions.js"))
    if (host, path) in ((cfg.youtube_host, "/embed/notify"), (cfg.site_host, NOTIFY_FRAME_PATH)):
        return page("Cerceve", "<h1>Cerceve</h1>", script("notify_frame.js"))
    return None
