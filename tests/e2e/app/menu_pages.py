"""Page menus, the application menu and the tray, through the command channel:
/test/menus?mode=popup builds a menu and shows it at the point of a right click;
mode=appmenu makes two submenus the window's menu bar; mode=tray puts an item with the menu
in the desktop's tray. Reports {page: 'menus', mode, event, ...}: 'ready' once everything is
set up, 'menu' {id, checked} for each chosen item, 'tray' {id, button} for clicks on the tray
item, 'error' {step, error} when a call is refused."""

from page_kit import page, script


def menus_page(query, cfg):
    return page("Menuler", "<h1>Menuler</h1>", script("menus.js"))


def route(host, path, query, cfg):
    """The page menu and tray pages, or None when the request is not one of them."""
    if host == cfg.app_host and path == "/test/menus":
        return menus_page(query, cfg)
    return None
