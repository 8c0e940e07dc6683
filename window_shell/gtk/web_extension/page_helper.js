// Built by the shell's web-process extension in the main frame of each application page,
// before any page script runs, from the one native function `send` (which carries a call to
// the shell and names the calling document itself). Returns the page's functions: the call
// channel, event listening, and the private delivery of events. Everything it uses of the
// page's globals is taken now, while they are still the browser's own.
(function (send) {
  'use strict';
  var Promise_ = Promise;
  var Error_ = Error;
  var TypeError_ = TypeError;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var isArray = Array.isArray;
  var apply = Reflect.apply;
  var charCodeAt = String.prototype.charCodeAt;
  var callbacks = Object.create(null);  // handler number -> the page's callback
  var handlerOf = Object.create(null);  // listener id -> handler number
  var nextHandler = 1;

  // Command identifiers are printable ASCII; anything else (a lone surrogate would be
  // dropped on the way to UTF-8) names no command.
  function printable(text) {
    for (var i = 0; i < text.length; i++) {
      var c = apply(charCodeAt, text, [i]);
      if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
  }

  function invoke(command, args) {
    return new Promise_(function (resolve, reject) {
      if (typeof command !== 'string') {
        reject(new TypeError_('__hvInvoke: the command must be a string'));
        return;
      }
      if (!printable(command)) {
        reject(new TypeError_('__hvInvoke: the command must be printable ASCII text'));
        return;
      }
      if (args === undefined) args = {};
      if (args === null || typeof args !== 'object' || isArray(args)) {
        reject(new TypeError_('__hvInvoke: the arguments must be a JSON object'));
        return;
      }
      var json = stringify(args);  // a throw here rejects the promise
      if (typeof json !== 'string') {
        reject(new TypeError_('__hvInvoke: the arguments must be a JSON object'));
        return;
      }
      send(command, json, function (ok, text) {
        if (!ok) {
          reject(new Error_(text));
          return;
        }
        resolve(parse(text));
      });
    });
  }

  // listen(event, callback, {target, app}) -> Promise of the listener id. With `app`, the
  // application service's listener commands are used instead of the event service's.
  function listen(event, callback, options) {
    if (typeof callback !== 'function') {
      return Promise_.reject(new TypeError_('__hvListen: the callback must be a function'));
    }
    var handler = nextHandler++;
    callbacks[handler] = callback;
    var args = {event: event, handler: handler};
    if (options && options.target !== undefined) args.target = options.target;
    var command = options && options.app ? 'plugin:app|register_listener' : 'plugin:event|listen';
    return invoke(command, args).then(function (id) {
      handlerOf[id] = handler;
      return id;
    }, function (error) {
      delete callbacks[handler];
      throw error;
    });
  }

  function unlisten(event, id, options) {
    var command = options && options.app ? 'plugin:app|remove_listener' : 'plugin:event|unlisten';
    return invoke(command, {event: event, eventId: id}).then(function () {
      var handler = handlerOf[id];
      if (handler !== undefined) {
        delete callbacks[handler];
        delete handlerOf[id];
      }
      return null;
    });
  }

  // Called by the extension with {event, id, handler, payload}.
  function deliver(message) {
    var callback = message && callbacks[message.handler];
    if (typeof callback !== 'function') return;
    callback({event: message.event, id: message.id, payload: message.payload});
  }

  return [invoke, listen, unlisten, deliver];
})
