#!/usr/bin/env python3
"""The page bridge runs in the top-level document of every page the window loads, and in
no frame: the top page sees __HV_DESKTOP__ === true, __hvOpenExternal and the replaced
window.print; a same-origin frame sees none of them, and neither does the top page when it
looks into the frame. A second page load gets the bridge again."""

from e2e_util import Shell, check_equal, main, server, set_start_page

TOP = {"desktop_type": "boolean", "desktop": "true", "open_type": "function",
       "print_native": "false", "frame_desktop_type": "undefined"}
FRAME = {"desktop_type": "undefined", "desktop": "undefined", "open_type": "undefined",
         "print_native": "true"}


def check_fields(report, expected, where):
    for key, value in expected.items():
        check_equal(report.query.get(key), value, f"{key} in the {where}")


def test():
    # The first page redirects to the report page, which loads itself once more.
    set_start_page("/test/report?round=1")
    Shell()
    for round_ in ("1", "2"):
        top = server.wait_report(page="report", where="top", round=round_)
        check_fields(top, TOP, f"top-level page (load {round_})")
        frame = server.wait_report(page="report", where="frame", round=round_)
        check_fields(frame, FRAME, f"same-origin frame (load {round_})")
    check_equal(top.query.get("title"), "Rapor", "the page's own title")


if __name__ == "__main__":
    main(test)
