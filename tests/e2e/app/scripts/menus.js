var mode = new URLSearchParams(location.search).get('mode') || 'popup';
function r(fields) { fields.page = 'menus'; fields.mode = mode; return report(fields); }
function failed(step) {
  return function (e) { r({event: 'error', step: step, error: String(e && e.message)}); };
}
var items = [
  {kind: 'MenuItem', id: 'ozel', text: 'Ozel_Islem'},
  {kind: 'MenuItem', id: 'kapali', text: 'Kapali', enabled: false},
  {kind: 'Check', id: 'izle', text: 'Izle'},
  {kind: 'Submenu', id: 'alt', text: 'Alt', items: [{kind: 'MenuItem', id: 'derin', text: 'Derin'}]}
];
if (mode === 'appmenu') {  // the page's own menu bar: two submenus
  items = [
    {kind: 'Submenu', id: 'birinci', text: 'Birinci',
     items: [{kind: 'MenuItem', id: 'derin', text: 'Derin'}]},
    {kind: 'Submenu', id: 'ikinci', text: 'Ikinci',
     items: [{kind: 'MenuItem', id: 'ic', text: 'Ic'}]}
  ];
}
var menu = null;
// Popups and tray menus end with an icon item: a red 16 x 16 icon.
var red = [];
for (var i = 0; i < 256; i++) red.push(220, 20, 20, 255);
var icon = mode === 'appmenu' ? Promise.resolve(null)
    : __hvInvoke('plugin:image|new', {width: 16, height: 16, rgba: red});
Promise.all([
  icon,
  __hvListen('halvora:menu', function (e) {
    r({event: 'menu', id: e.payload.id, checked: String(e.payload.checked)});
  }),
  __hvListen('halvora:tray', function (e) {
    r({event: 'tray', id: e.payload.id, button: e.payload.button});
  })
]).then(function (got) {
  if (got[0] !== null) items.push({kind: 'Icon', id: 'simge', text: 'Simge', icon: got[0]});
  return __hvInvoke('plugin:menu|new', {kind: 'Menu', options: {items: items}});
}).then(function (made) {
  menu = made;
  if (mode === 'appmenu') {
    return __hvInvoke('plugin:menu|set_as_app_menu', {rid: made.rid}).then(function () {
      return r({event: 'ready', rid: made.rid});
    }, failed('set_as_app_menu'));
  }
  if (mode !== 'tray') return r({event: 'ready', rid: made.rid});
  var rgba = [];
  for (var i = 0; i < 4; i++) rgba.push(43, 74, 203, 255);
  return __hvInvoke('plugin:image|new', {width: 2, height: 2, rgba: rgba}).then(function (icon) {
    return __hvInvoke('plugin:tray|new', {id: 'halvora-tepsi', icon: icon, menu: made.rid,
                                          tooltip: 'Halvora', title: 'Halvora Masaustu'});
  }).then(function (tray) {
    return r({event: 'ready', rid: tray.rid, id: tray.id});
  }, failed('tray'));
}, failed('menu'));
function popup(x, y, how) {
  __hvInvoke('plugin:menu|popup', {rid: menu.rid, at: {x: x, y: y}}).then(
      function () { r({event: 'popup', x: x, y: y, how: how}); }, failed('popup'));
}
document.addEventListener('contextmenu', function (e) {
  if (!menu || mode === 'appmenu') return;
  e.preventDefault();
  popup(e.clientX, e.clientY, 'pointer');
});
// A key of the page's own (m): the menu at a point of the page's choosing, as pages do for
// users without a mouse. (The keyboard's menu key and Shift+F10 are the toolkit's.)
document.addEventListener('keydown', function (e) {
  if (e.key !== 'm' || e.ctrlKey || e.altKey || !menu || mode === 'appmenu') return;
  e.preventDefault();
  popup(200, 150, 'key');
});
