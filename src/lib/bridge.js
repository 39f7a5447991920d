// Bridge script of the main window: runs at document start in the main frame of every document,
// after the shell's internal object script and the plug-ins' scripts, before the page's own.
//
// First part: marks a page that runs inside the application, hides the service's server-rendered
// social sign-in block, and turns the desktop sign-in callback addresses of the vostrel scheme
// into addresses on the service origin wherever the page sends them through fetch,
// XMLHttpRequest or location.assign/replace.
// Second part: the page API object __VOSTREL_DESKTOP__, whose methods call the application's
// commands through the internal object's invoke, announced by "vostrel:desktop-bridge-ready".
//
// The service origin and the loopback host below are filled in by the build.
(function () {
  'use strict';

  function rewriteUrls() {
    var INTERNALS = '@VOSTREL_INTERNALS_OBJECT@';
    var APP_ORIGIN = '@VOSTREL_SERVICE_ORIGIN@';
    var LOOPBACK_HOST = '@VOSTREL_LOOPBACK_HOST@';
    var CALLBACK_SUFFIX = '/sso-callback';
    var DEFAULT_CALLBACK_PATH = '/fr/sso-callback/desktop';
    var SSR_BLOCK_ID = 'vostrel-social-auth-ssr';
    var HIDE_STYLE_ID = 'vostrel-hide-ssr-oauth-style';

    if (!window[INTERNALS]) return;

    function escapeForPattern(text) {
      return text.replace(/[\\^$.*+?()[\]{}|\/]/g, '\\$&');
    }

    // vostrel://HOST/fr|en/sso-callback[/desktop], letter case significant.
    var CALLBACK_ADDRESS = new RegExp(
        'vostrel://' + escapeForPattern(LOOPBACK_HOST) + '/(fr|en)/sso-callback(?:/desktop)?', 'g');
    // The percent-encoded deep-link origin, in any letter case.
    var ENCODED_DEEP_LINK_ORIGIN =
        new RegExp('vostrel%3A%2F%2F' + escapeForPattern(LOOPBACK_HOST), 'gi');
    var ENCODED_APP_ORIGIN = encodeURIComponent(APP_ORIGIN);

    function rewriteVostrelToHttps(text) {
      if (typeof text !== 'string' || text === '') return text;
      return text
          .replace(CALLBACK_ADDRESS,
                   function (match, language) {
                     return APP_ORIGIN + '/' + language + CALLBACK_SUFFIX;
                   })
          .replace(ENCODED_DEEP_LINK_ORIGIN, function () {
            return ENCODED_APP_ORIGIN;
          });
    }

    function rewriteNavigationUrl(url) {
      if (typeof url !== 'string' || url === '') return url;
      var parsed;
      try {
        parsed = new URL(url, window.location.href);
      } catch (error) {
        return rewriteVostrelToHttps(url);
      }
      if (parsed.protocol !== 'vostrel:') return url;
      var path = parsed.pathname;
      if (path === '') {
        path = DEFAULT_CALLBACK_PATH;
      } else if (path.charAt(0) !== '/') {
        path = '/' + path;
      }
      return APP_ORIGIN + path + parsed.search + parsed.hash;
    }

    function hideSsrOAuthNav() {
      var block = document.getElementById(SSR_BLOCK_ID);
      if (block) block.style.display = 'none';
      if (!document.getElementById(HIDE_STYLE_ID)) {
        var style = document.createElement('style');
        style.id = HIDE_STYLE_ID;
        style.textContent = '#' + SSR_BLOCK_ID + '{display:none!important}';
        (document.head || document.documentElement).appendChild(style);
      }
    }

    // The same request at another address. A body cannot always be lent on as a stream (the
    // web view may refuse to upload one), so a request that can carry a body hands over its
    // bytes instead, read as fetch itself would read them; that answer is a promise.
    function retarget(request, address) {
      if (!(request instanceof Request) || request.body === null || request.method === 'GET' ||
          request.method === 'HEAD') {
        return new Request(address, request);
      }
      return request.arrayBuffer().then(function (bytes) {
        return new Request(address, {
          method: request.method,
          headers: request.headers,
          body: bytes,
          referrer: request.referrer,
          referrerPolicy: request.referrerPolicy,
          mode: request.mode,
          credentials: request.credentials,
          cache: request.cache,
          redirect: request.redirect,
          integrity: request.integrity,
          keepalive: request.keepalive,
          signal: request.signal,
        });
      });
    }

    function patchFetch() {
      var nativeFetch = window.fetch;
      if (!nativeFetch) return;
      window.fetch = function (input, init) {
        var self = this;
        if (init !== undefined && init !== null && typeof init.body === 'string' &&
            init.body !== '') {
          var body = rewriteVostrelToHttps(init.body);
          // A copy: the page's own init object keeps what the page put there.
          if (body !== init.body) init = Object.assign({}, init, {body: body});
        }
        var address;
        if (typeof input === 'string') {
          address = input;
        } else if (input !== undefined && input !== null) {
          address = input.url;
        }
        if (typeof address === 'string' && address !== '') {
          var rewritten = rewriteVostrelToHttps(address);
          if (rewritten !== address) {
            if (typeof input === 'string') {
              input = rewritten;
            } else {
              var request = retarget(input, rewritten);
              if (!(request instanceof Request)) {
                return request.then(function (ready) {
                  return nativeFetch.call(self, ready, init);
                });
              }
              input = request;
            }
          }
        }
        return nativeFetch.call(self, input, init);
      };
    }

    function patchXHR() {
      var Xhr = window.XMLHttpRequest;
      if (!Xhr || !Xhr.prototype) return;
      var proto = Xhr.prototype;
      var nativeOpen = proto.open;
      var nativeSend = proto.send;
      proto.open = function (method, url) {
        // The page's own argument list: open(method, url) is asynchronous, and a third argument
        // (even undefined) decides for itself, so the count of arguments is kept as well.
        var args = Array.prototype.slice.call(arguments);
        if (typeof url === 'string') args[1] = rewriteVostrelToHttps(url);
        return nativeOpen.apply(this, args);
      };
      proto.send = function (body) {
        if (typeof body === 'string') body = rewriteVostrelToHttps(body);
        return nativeSend.call(this, body);
      };
    }

    // location[name], replaced by one that rewrites its URL first. The location members are
    // read-only in a standard web view: an assignment would throw a TypeError in strict code and
    // leave the member as it is, so none is tried on a read-only one (making that error at every
    // document costs the engine more than the rest of this script).
    function patchLocationMember(location, name) {
      var descriptor = Object.getOwnPropertyDescriptor(location, name);
      if (descriptor !== undefined && 'value' in descriptor && descriptor.writable === false) {
        return;
      }
      var native = location[name].bind(location);
      try {
        location[name] = function (url) {
          return native(rewriteNavigationUrl(url));
        };
      } catch (error) {
        if (!(error instanceof TypeError)) throw error;
      }
    }

    window.__VOSTREL_OAUTH_DESKTOP_CALLBACK_SUFFIX = CALLBACK_SUFFIX;
    document.documentElement.setAttribute('data-vostrel-desktop', '');
    hideSsrOAuthNav();
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', hideSsrOAuthNav);
    }
    patchFetch();
    patchXHR();
    patchLocationMember(window.location, 'assign');
    patchLocationMember(window.location, 'replace');
  }

  function installApi() {
    var INTERNALS = '@VOSTREL_INTERNALS_OBJECT@';
    var READY_EVENT = 'vostrel:desktop-bridge-ready';
    var UPDATE_EVENT = 'vostrel-desktop-update';
    var maxAttempts = 240;
    var RETRY_MS = 25;
    var PromiseCtor = Promise;

    function nothing() {}

    function makeApi(internals, invoke) {
      function onUpdaterStateChange(callback) {
        if (typeof callback !== 'function') return nothing;
        var events = internals.events;
        if (!events || typeof events.listen !== 'function') return nothing;
        var unlisten = events.listen(UPDATE_EVENT, function (event) {
          callback(event.payload);
        });
        // A refused subscription is not the page's to hear about.
        PromiseCtor.resolve(unlisten).then(undefined, nothing);
        return function unsubscribe() {
          PromiseCtor.resolve(unlisten).then(function (stop) {
            if (typeof stop === 'function') stop();
          }, nothing);
        };
      }

      return {
        pickAdImage: function () {
          return invoke('pick_ad_image');
        },
        openOAuthBrowser: function (url) {
          return invoke('open_oauth_browser', {url: url});
        },
        showNativeNotification: function (title, body) {
          return invoke('show_native_notification', {title: title || '', body: body || ''});
        },
        getNativeNotificationPermission: function () {
          return invoke('get_native_notification_permission');
        },
        requestNativeNotificationPermission: function () {
          return invoke('request_native_notification_permission');
        },
        openDesktopPermissionSettings: function (kind) {
          return invoke('open_desktop_permission_settings', {kind: kind});
        },
        updaterGetStatus: function () {
          return invoke('updater_get_status');
        },
        updaterCheck: function () {
          return invoke('updater_check');
        },
        updaterDownload: function () {
          return invoke('updater_download');
        },
        updaterInstallRelaunch: function () {
          return invoke('updater_install_relaunch');
        },
        onUpdaterStateChange: onUpdaterStateChange,
      };
    }

    function installBridge() {
      var internals = window[INTERNALS];
      if (!internals || typeof internals.invoke !== 'function') return false;
      // Bound once: later changes to the internal object do not reach the API object.
      var invoke = internals.invoke.bind(internals);
      window.__VOSTREL_DESKTOP__ = makeApi(internals, invoke);
      try {
        window.dispatchEvent(new CustomEvent(READY_EVENT));
      } catch (error) {
        // The API object is in place whether or not the announcement could be made.
      }
      return true;
    }

    if (installBridge()) return;
    // Not there yet: try again on a timer, and give up after maxAttempts failed ticks.
    var ticks = 0;
    var timer = setInterval(function () {
      ticks += 1;
      var installed = false;
      try {
        installed = installBridge();
      } finally {
        if (installed || ticks >= maxAttempts) clearInterval(timer);
      }
    }, RETRY_MS);
  }

  // Each part runs on its own: a failure of the first does not keep the page API from coming.
  try {
    rewriteUrls();
  } finally {
    installApi();
  }
})();
