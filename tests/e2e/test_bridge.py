"""The bridge script as the service's pages meet it in the main window: the page API object
before the page's own scripts, the page markers and the hidden social sign-in block, sign-in
callback addresses rewritten in what the page sends, each API method answered by its command,
the hand-offs to the browser and the settings program, and nothing of it on a page of a foreign
origin."""
import time

from harness import config
from harness.case import AppTestCase

API_MEMBERS = [
    "pickAdImage", "openOAuthBrowser", "showNativeNotification",
    "getNativeNotificationPermission", "requestNativeNotificationPermission",
    "openDesktopPermissionSettings", "updaterGetStatus", "updaterCheck", "updaterDownload",
    "updaterInstallRelaunch", "onUpdaterStateChange",
]
HIDE_STYLE_TEXT = "#vostrel-social-auth-ssr{display:none!important}"


def resolved(value):
    return {"settled": True, "ok": True, "value": value}


def rejected(text):
    return {"settled": True, "ok": False, "type": "string", "error": text}


def missing_key(command, key):
    return rejected("invalid args `%s` for command `%s`: command %s missing required key %s"
                    % (key, command, command, key))


# (method, arguments) -> what the page gets. This build has no update key, so the updater
# answers as disabled.
UPDATE_STATUS_DISABLED = {"enabled": False, "phase": "idle", "currentVersion": "0.2.2",
                          "newVersion": None, "notes": None, "progressPercent": None,
                          "error": None}
METHOD_OUTCOMES = [
    # The file dialog opens and nobody answers it: the call stays pending.
    ("pickAdImage", [], {"settled": False}),
    ("openOAuthBrowser", [], missing_key("open_oauth_browser", "url")),
    # Empty title and body: the command shows nothing.
    ("showNativeNotification", [], resolved(None)),
    ("getNativeNotificationPermission", [], resolved("granted")),
    ("requestNativeNotificationPermission", [{"ignored": True}], resolved("granted")),
    ("openDesktopPermissionSettings", ["Notifications"],
     rejected("invalid_permission_settings_kind")),
    ("openDesktopPermissionSettings", [],
     missing_key("open_desktop_permission_settings", "kind")),
    ("updaterGetStatus", [], resolved(UPDATE_STATUS_DISABLED)),
    ("updaterCheck", [], resolved(UPDATE_STATUS_DISABLED)),
    ("updaterDownload", [], rejected("updater_disabled")),
    ("updaterInstallRelaunch", [], rejected("update_not_ready")),
]


class BridgeTest(AppTestCase):
    def test_api_and_markers_are_there_before_the_page_scripts(self):
        app = self.launch("bridge_start")
        self.wait_home(app)
        start = self.service.wait_report("bridge-start")
        self.assertEqual(start["readyState"], "loading")
        self.assertEqual(start["apiType"], "object")
        self.assertEqual(start["apiKeys"], API_MEMBERS)
        self.assertEqual(start["apiTypes"], ["function"] * len(API_MEMBERS))
        self.assertNotIn("openVostrelHome", start["apiKeys"])
        self.assertEqual(start["marker"], "")
        self.assertEqual(start["suffix"], "/sso-callback")
        # At document start the engine has made the root element and no head yet.
        self.assertEqual(start["styles"], [{"parent": "HTML", "text": HIDE_STYLE_TEXT}])
        self.assertFalse(start["fetchNative"], "fetch is wrapped")
        self.assertFalse(start["openNative"], "XMLHttpRequest open is wrapped")
        self.assertFalse(start["sendNative"], "XMLHttpRequest send is wrapped")
        # The engine keeps the location members read-only: they stay the engine's own.
        self.assertEqual(start["assignWritable"], False)
        self.assertTrue(start["assignNative"])
        self.assertTrue(start["replaceNative"])

        loaded = self.service.wait_report("bridge-loaded")
        self.assertEqual(loaded["blockInline"], "none")
        self.assertEqual(loaded["blockComputed"], "none")
        self.assertEqual(len(loaded["styles"]), 1, "the style element is added once")
        self.assertEqual(loaded["readyHeard"], [],
                         "installed at document start: announced before any page script")
        self.assertTrue(loaded["sameApi"])
        # Frames inside the page get nothing of the bridge.
        self.assertEqual(loaded["frame"], {"apiType": "undefined", "marker": False,
                                           "suffix": "undefined", "fetchNative": True})

    def test_sign_in_callback_addresses_are_rewritten_in_what_the_page_sends(self):
        origin = config.service_origin()
        app = self.launch("bridge_rewrite")
        self.wait_home(app)
        result = self.service.wait_report("bridge-rewrites")
        self.assertEqual(result["fetchText"], resolved(200))
        self.assertEqual(result["xhrSync"], {
            "readyState": 4, "status": 200,
            "responseURL": origin + "/fr/sso-callback?case=xhr-sync",
        })
        by_case = {r["query"]: r for r in self.service.requests("/fr/sso-callback")}
        self.assertEqual(sorted(by_case), ["case=fetch-request", "case=fetch-text",
                                           "case=xhr-sync"])
        self.assertEqual([by_case[q]["method"] for q in sorted(by_case)], ["POST", "GET", "GET"])

        # A Request keeps its method, headers and body; the page's own Request is unchanged.
        self.assertEqual(result["fetchRequest"], resolved(404))
        headers = by_case["case=fetch-request"]["headers"]
        self.assertEqual(headers.get("x-bridge"), "kept")
        self.assertEqual(headers.get("content-type"), "text/plain")
        self.assertEqual(headers.get("content-length"), str(len("twelve bytes")))
        self.assertEqual(result["requestUrlAfter"],
                         "vostrel://localhost/fr/sso-callback/desktop?case=fetch-request")

        # A URL object is never rewritten: the engine refuses the vostrel address itself.
        self.assertTrue(result["fetchUrlObject"]["settled"])
        self.assertFalse(result["fetchUrlObject"]["ok"])

        # Bodies: a text body of fetch or XMLHttpRequest is rewritten on its way out (the page's
        # init keeps its own text); bytes go out as they are.
        self.assertTrue(result["initBodyKept"])
        self.assertEqual(result["fetchBody"], resolved(204))
        fetched = self.service.wait_report("fetch-body")
        self.assertEqual(fetched["plain"], origin + "/fr/sso-callback?code=1")
        encoded_origin = origin.replace(":", "%3A").replace("/", "%2F")
        self.assertEqual(fetched["encoded"],
                         "next=" + encoded_origin + "%2Fen%2Fsso-callback%2Fdesktop%3Fcode%3D9")
        self.assertEqual((result["xhrText"], result["xhrBytes"]), (204, 204))
        self.assertEqual(self.service.wait_report("xhr-body")["plain"],
                         origin + "/fr/sso-callback")
        self.assertEqual(self.service.wait_report("xhr-bytes")["plain"],
                         "vostrel://localhost/fr/sso-callback/desktop")

    def test_each_method_reaches_its_command_and_settles(self):
        self.sandbox.clear_settings_starts()
        app = self.launch("bridge_methods")
        self.wait_home(app)
        result = self.service.wait_report("bridge-methods", 90)
        self.assertEqual(result["keys"], API_MEMBERS)
        self.assertEqual([(o["method"], o["args"]) for o in result["outcomes"]],
                         [(method, args) for method, args, _ in METHOD_OUTCOMES])
        for (method, args, expected), seen in zip(METHOD_OUTCOMES, result["outcomes"]):
            with self.subTest(method=method, args=args):
                self.assertEqual(seen["outcome"], expected)
        # The refused and incomplete calls started nothing.
        self.assertEqual(self.sandbox.settings_starts(), [])
        self.assertEqual(self.sandbox.opened_urls(), [])

        # The update subscription hears what is emitted to the update event until it is ended.
        updates = result["updates"]
        self.assertEqual(updates["unsubscribeType"], "function")
        self.assertEqual(updates["unsubscribed"], "undefined")
        self.assertEqual(updates["emitted"], [resolved(None), resolved(None)])
        self.assertEqual(updates["heard"], [{"phase": "checking", "n": 1}])
        self.assertEqual(updates["nonFunction"], "function")
        self.assertTrue(app.running(), app.stderr())


    def test_sign_in_and_settings_panes_start_the_browser_and_the_settings_program(self):
        self.sandbox.clear_settings_starts()
        app = self.launch("bridge_handoffs")
        self.wait_home(app)
        result = self.service.wait_report("bridge-handoffs")
        self.assertEqual(result["outcomes"], {"signIn": resolved(None),
                                              "notifications": resolved(None),
                                              "microphone": resolved(None)})
        # The programs are started and not awaited: their records come when they have run.
        deadline = time.monotonic() + 10
        while ((len(self.sandbox.settings_starts()) < 2 or not self.sandbox.opened_urls())
               and time.monotonic() < deadline):
            time.sleep(0.1)
        self.assertEqual(self.sandbox.opened_urls(), [[result["signIn"]]])
        self.assertEqual(sorted(self.sandbox.settings_starts()),
                         [["microphone"], ["notifications"]])
        self.assertTrue(app.running(), app.stderr())


class ForeignPageTest(AppTestCase):
    def foreign_report(self, scenario):
        app = self.launch(scenario)
        self.wait_home(app)
        found = self.service.wait_report("bridge-foreign", 40)
        self.assertEqual(found["origin"], config.foreign_origin())
        # The bridge left the page as it was.
        self.assertEqual(found["atStart"], {
            "apiType": "undefined", "marker": False, "suffix": "undefined", "style": False,
            "fetchNative": True, "openNative": True, "sendNative": True,
        })
        self.assertFalse(found["markerLater"])
        self.assertTrue(found["fetchNativeLater"])
        return found

    def test_the_api_never_appears_on_a_foreign_page(self):
        found = self.foreign_report("bridge_foreign_late")
        self.assertEqual(found["apiBeforePlant"], "undefined")
        # The bridge stopped waiting long before: an object planted now is never taken up.
        self.assertEqual(found["apiType"], "undefined")
        self.assertEqual(found["readyHeard"], [])
        self.assertEqual(found["invoked"], [])

    def test_an_internal_object_that_comes_later_gets_the_api_and_its_announcement(self):
        # Only the page's own object exists here, so the API reaches nothing but the page.
        found = self.foreign_report("bridge_foreign_early")
        self.assertEqual(found["apiType"], "object")
        self.assertEqual(found["apiKeys"], API_MEMBERS)
        self.assertEqual(found["readyHeard"], ["object"], "announced once, after installation")
        self.assertEqual(found["answer"], "answered by the page itself")
        self.assertEqual(found["invoked"], [{"command": "open_oauth_browser",
                                             "args": {"url": "https://example.com/"}}])
