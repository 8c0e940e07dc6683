"""Notification and permission pages of the test application.

app /test/notify: the application's notifications (scripts/notify.js), with a frame of the
YouTube host (/embed/notify) and one of the outside host (/notify-frame) that each report,
on their own host, what they are allowed (scripts/notify_frame.js).
app /test/permissions: one permission request per block (scripts/permissions.js).
"""

from page_kit import block, page, script

NOTIFY_LABELS = ["Bildir", "Yine bildir", "Kapat", "Etiketsiz"]
PERMISSION_LABELS = ["Konum", "Mikrofon", "Kamera", "Ekran", "Imlec", "Pano", "Aygitlar",
                     "Anahtarlar"]


def notify_page(cfg):
    blocks = "".join(block(n, label) for n, label in enumerate(NOTIFY_LABELS))
    frames = ('<div style="position:absolute;left:640px;top:0">'
              f'<iframe src="https://{cfg.youtube_host}/embed/notify"></iframe>'
              f'<iframe src="https://{cfg.outside_host}/notify-frame"></iframe></div>')
    return page("Bildirimler", blocks + frames, script("notify.js"))


def route(host, path, query, cfg):
    """The pages above, or None."""
    if host == cfg.app_host and path == "/test/notify":
        return notify_page(cfg)
    if host == cfg.app_host and path == "/test/permissions":
        blocks = "".join(block(n, label) for n, label in enumerate(PERMISSION_LABELS))
        return page("Izinler", blocks, script("permissions.js"))
    if (host, path) in ((cfg.youtube_host, "/embed/notify"), (cfg.outside_host, "/notify-frame")):
        return page("Cerceve", "<p>cerceve</p>", script("notify_frame.js"))
    return None
