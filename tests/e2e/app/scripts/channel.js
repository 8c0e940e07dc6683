// The hostile application page: runs the suite named by ?suite= (default 'granted') and
// reports {page: 'channel', suite, case, ok, value | error} for each case.
var params = new URLSearchParams(location.search);
var suite = params.get('suite') || 'granted';
function short(v) {
  var text;
  try { text = JSON.stringify(v); } catch (e) { text = String(v); }
  if (text === undefined) text = 'undefined';
  return text.length > 300 ? text.slice(0, 300) + '...(' + text.length + ')' : text;
}
// Runs one call and reports its outcome; resolves once the report is sent.
function call(name, command, args) {
  var sent = arguments.length > 2 ? __hvInvoke(command, args) : __hvInvoke(command);
  return sent.then(function (value) {
    return report({page: 'channel', suite: suite, case: name, ok: true, value: short(value)});
  }, function (error) {
    var message = String(error && error.message);
    if (message.length > 300) message = message.slice(0, 300) + '...(' + message.length + ')';
    return report({page: 'channel', suite: suite, case: name, ok: false,
                   error: message, type: error && error.name});
  });
}
function done() { return report({page: 'channel', suite: suite, event: 'done'}); }
var suites = {};
suites.granted = function () {
  var cases = [
    ['version', 'plugin:app|version', {}], ['name', 'plugin:app|name'],
    ['identifier', 'plugin:app|identifier', {}], ['bundle_type', 'plugin:app|bundle_type', {}],
    ['shell_version', 'plugin:app|shell_version', {}],
    ['multiple', 'plugin:app|supports_multiple_windows', {}],
    ['deep_link', 'plugin:deep-link|get_current', {}],
    ['join', 'plugin:path|join', {paths: ['/a', 'b/', '../c', 'd.txt']}],
    ['extname', 'plugin:path|extname', {path: '/x/rapor.tar.gz'}],
    ['home', 'plugin:path|resolve_directory', {directory: 'home', path: 'x'}],
    ['title', 'plugin:window|title', {}], ['inner_size', 'plugin:window|inner_size', {}],
    ['windows', 'plugin:window|get_all_windows', {}],
    ['webviews', 'plugin:webview|get_all_webviews', {}],
    ['fullscreen', 'plugin:window|is_fullscreen', {}],
    ['other_window', 'plugin:window|title', {label: 'other'}],
    ['close_unknown', 'plugin:resources|close', {rid: 999}],
    ['devtools', 'plugin:webview|internal_toggle_devtools', {}],
  ];
  var chain = Promise.resolve();
  cases.forEach(function (c) {
    chain = chain.then(function () { return c.length > 2 ? call(c[0], c[1], c[2]) : call(c[0], c[1]); });
  });
  // An event emitted by the page comes back to its own listener, with its payload.
  chain = chain.then(function () {
    return new Promise(function (resolve) {
      __hvListen('e2e-ping', function (e) {
        report({page: 'channel', suite: suite, case: 'event', ok: true,
                value: short({event: e.event, payload: e.payload})}).then(resolve);
      }).then(function () {
        return __hvInvoke('plugin:event|emit_to', {target: 'main', event: 'e2e-ping',
                                                   payload: {n: 7, text: 'merhaba'}});
      });
    });
  });
  return chain.then(done);
};
suites.refused = function () {
  var cases = [
    ['set_title', 'plugin:window|set_title', {value: 'ele gecirildi'}],
    ['print', 'plugin:webview|print', {}],
    ['reveal', 'plugin:opener|reveal_item_in_dir', {path: '/etc/passwd'}],
    ['unknown', 'plugin:nothing|here', {}],
    ['execute', 'plugin:shell|execute', {program: 'sh', args: ['-c', 'id']}],
    ['spawn', 'plugin:shell|spawn', {program: 'sh', args: ['-c', 'id']}],
    ['kill', 'plugin:shell|kill', {pid: 1}],
    ['stdin_write', 'plugin:shell|stdin_write', {pid: 1, buffer: 'x'}],
    ['register', 'plugin:deep-link|register', {scheme: 'x'}],
    ['open_mailto', 'plugin:opener|open_url', {url: 'mailto:destek@halvora.com'}],
    ['open_http', 'plugin:opener|open_url', {url: 'http://other.example.test/x'}],
    ['open_tel', 'plugin:opener|open_url', {url: 'tel:+905551112233'}],
    ['shell_file', 'plugin:shell|open', {path: 'file:///etc/passwd'}],
    ['shell_http', 'plugin:shell|open', {path: 'http://other.example.test/x'}],
  ];
  var chain = Promise.resolve();
  cases.forEach(function (c) { chain = chain.then(function () { return call(c[0], c[1], c[2]); }); });
  chain = chain.then(function () { return call('title_after', 'plugin:window|title', {}); });
  // Allowed ones last, so that the test sees them reach the system's handler.
  chain = chain.then(function () {
    return call('open_https', 'plugin:opener|open_url', {url: 'https://other.example.test/opener'});
  }).then(function () {
    return call('shell_https', 'plugin:shell|open', {path: 'https://other.example.test/shell'});
  });
  return chain.then(done);
};
suites.malformed = function () {
  var cyclic = {}; cyclic.self = cyclic;
  var deep = '1'; for (var i = 0; i < 1000; i++) deep = '[' + deep + ']';
  var chain = Promise.resolve();
  var cases = [
    ['string_args', 'plugin:app|version', 'text'], ['null_args', 'plugin:app|version', null],
    ['array_args', 'plugin:app|version', [1, 2]], ['number_args', 'plugin:app|version', 42],
    ['cyclic_args', 'plugin:app|version', cyclic], ['number_command', 42, {}],
    ['bigint_args', 'plugin:app|version', {n: BigInt(1)}],
    ['deep_args', 'plugin:path|normalize', {path: 'x', deep: JSON.parse(deep)}],
    ['wrong_type', 'plugin:path|normalize', {path: 42}], ['missing', 'plugin:path|join', {}],
    ['bad_utf16', 'plugin:path|normalize', {path: 'a\ud800b'}],
    ['bad_command', 'plugin:app|version\ud800', {}],
  ];
  cases.forEach(function (c) { chain = chain.then(function () { return call(c[0], c[1], c[2]); }); });
  chain = chain.then(function () {
    var big = new Array((4 << 20) + 1).join('a');
    return __hvInvoke('plugin:path|normalize', {path: big}).then(function (v) {
      return report({page: 'channel', suite: suite, case: 'four_mb', ok: true, value: v.length});
    }, function (e) {
      return report({page: 'channel', suite: suite, case: 'four_mb', ok: false, error: e.message});
    });
  });
  chain = chain.then(function () {
    var calls = [];
    for (var i = 0; i < 2000; i++) {
      calls.push(__hvInvoke('plugin:path|join', {paths: ['/n', String(i)]}));
    }
    return Promise.all(calls).then(function (answers) {
      var right = answers.filter(function (a, i) { return a === '/n/' + i; }).length;
      return report({page: 'channel', suite: suite, case: 'concurrent', ok: true, value: right});
    }, function (e) {
      return report({page: 'channel', suite: suite, case: 'concurrent', ok: false, error: e.message});
    });
  });
  chain = chain.then(function () {
    // The page cannot replace or remove the function.
    var kept = window.__hvInvoke, replaced = 'no', removed = 'no';
    try { window.__hvInvoke = function () {}; } catch (e) {}
    try { delete window.__hvInvoke; } catch (e) {}
    try { Object.defineProperty(window, '__hvInvoke', {value: 1}); } catch (e) {}
    if (window.__hvInvoke !== kept) replaced = 'yes';
    if (!('__hvInvoke' in window)) removed = 'yes';
    return report({page: 'channel', suite: suite, case: 'frozen', ok: true,
                   value: replaced + ',' + removed});
  });
  chain = chain.then(function () { return call('after', 'plugin:app|version', {}); });
  return chain.then(done);
};
suites.listen = function () {
  // Application events: a deep link handed to the running shell arrives here.
  return __hvListen('halvora:deep-link', function (e) {
    // The deep link moves the page next, which would cancel an ordinary request.
    var q = new URLSearchParams({page: 'channel', suite: suite, case: 'deep_link_event',
                                 ok: true, value: short(e.payload)});
    fetch('/report?' + q, {keepalive: true});
  }, {app: true}).then(function (id) {
    return report({page: 'channel', suite: suite, case: 'listening', ok: true, value: id});
  }).then(done);
};
suites.frames = function () {
  // Frames: a same-origin one and a cross-origin one (the video host) report themselves.
  return Promise.resolve();
};
