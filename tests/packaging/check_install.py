#!/usr/bin/env python3
"""`cmake --install` of a build into a fresh prefix: the program, the desktop entry that
makes it the handler of the halvora: scheme, the AppStream metadata and the hicolor icons
all land where the desktop looks for them, agree with each other, and pass the freedesktop
and AppStream validators.

    check_install.py <cmake> <build-dir>
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from packaging_util import check_layout, png_size, read_desktop_entry

failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", flush=True)


def expect(condition, message):
    if not condition:
        fail(message)


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    return done.returncode, (done.stdout + done.stderr).strip()


# desktop-file-validate before 0.27 predates version 1.5 of the desktop entry format, the
# one that defines SingleMainWindow; these are the only two complaints accepted from it.
OLD_VALIDATOR_MESSAGES = (
    re.compile(r'error: value "1\.5" for key "Version" in group "Desktop Entry" is not a '
               r'known version$'),
    re.compile(r'error: file contains key "SingleMainWindow" in group "Desktop Entry", but '
               r'keys extending the format should start with "X-"$'),
)


def validator_knows_version_1_5():
    _, out = run(["desktop-file-validate", "--version"])
    m = re.search(r"(\d+)\.(\d+)", out)
    return bool(m) and (int(m.group(1)), int(m.group(2))) >= (0, 27)


def check_desktop_entry(prefix, path):
    status, out = run(["desktop-file-validate", path])
    print(f"desktop-file-validate {os.path.basename(path)}: status {status}\n{out}", flush=True)
    accepted = () if validator_knows_version_1_5() else OLD_VALIDATOR_MESSAGES
    for line in filter(None, out.splitlines()):
        text = line.split(": ", 1)[1] if ": " in line else line
        if not any(p.match(text) for p in accepted):
            fail(f"desktop-file-validate: {line}")

    entry = read_desktop_entry(path)
    expect(entry.get("Type") == "Application", f"Type is {entry.get('Type')!r}")
    # The program named by Exec is the one installed, found through PATH as the desktop does.
    exec_words = entry.get("Exec", "").split()
    expect(exec_words[1:] == ["%U"], f"Exec takes the addresses as %U: {entry.get('Exec')!r}")
    program = shutil.which(exec_words[0] if exec_words else "",
                           path=os.path.join(prefix, "bin"))
    expect(program is not None, f"Exec names {exec_words[:1]} which is not installed in bin/")
    expect("x-scheme-handler/halvora" in entry.get("MimeType", "").split(";"),
           f"MimeType does not claim the halvora scheme: {entry.get('MimeType')!r}")
    expect(entry.get("SingleMainWindow") == "true", "SingleMainWindow is not true")
    expect(entry.get("StartupNotify") == "true", "StartupNotify is not true")
    for key in ("Name", "Comment", "Categories"):
        expect(entry.get(key), f"{key} is empty")
    # The file name is the application id (the GApplication id), so the desktop can tie
    # the running window to the entry.
    expect(os.path.basename(path) == "app.halvora.desktop.desktop",
           f"desktop entry named {os.path.basename(path)!r}")
    return entry


def check_icons(prefix, icon_name):
    sizes = []
    hicolor = os.path.join(prefix, "share/icons/hicolor")
    for size_dir in sorted(os.listdir(hicolor)):
        path = os.path.join(hicolor, size_dir, "apps", f"{icon_name}.png")
        if not os.path.exists(path):
            continue
        width, height = png_size(path)
        expect(f"{width}x{height}" == size_dir,
               f"{path}: {width}x{height} pixels in the {size_dir} folder")
        sizes.append(width)
    expect(sorted(sizes) == [32, 128, 256], f"icon {icon_name!r} installed at sizes {sizes}")


def check_metainfo(path, entry, desktop_name):
    status, out = run(["appstreamcli", "validate", "--no-net", path])
    print(f"appstreamcli validate --no-net: status {status}\n{out}", flush=True)
    expect(status == 0, "appstreamcli validate failed")
    root = ET.parse(path).getroot()
    text = lambda tag: (root.findtext(tag) or "").strip()  # noqa: E731
    expect(root.get("type") == "desktop-application", "component type")
    expect(text("id") + ".desktop" == desktop_name, f"id {text('id')!r} vs {desktop_name!r}")
    expect(text("launchable") == desktop_name, f"launchable {text('launchable')!r}")
    # The desktop entry and the metadata describe the same program in the same words.
    expect(text("name") == entry.get("Name"), "metainfo name differs from the entry's Name")
    expect(text("summary") == entry.get("Comment"),
           "metainfo summary differs from the entry's Comment")
    expect(text("url[@type='homepage']") == "https://halvora.com", "homepage")
    expect(root.find("content_rating") is not None, "no content rating")
    mediatypes = [m.text for m in root.findall("provides/mediatype")]
    expect("x-scheme-handler/halvora" in mediatypes, f"provides {mediatypes}")
    releases = [r.get("version") for r in root.findall("releases/release")]
    expect(releases == ["0.1.9"], f"releases {releases}")


def main():
    cmake, build = sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="halvora-install-") as tmp:
        prefix = os.path.join(tmp, "prefix")
        status, out = run([cmake, "--install", build, "--prefix", prefix])
        if status != 0:
            print(out)
            sys.exit("cmake --install failed")
        files = check_layout(prefix, fail)
        print("installed:\n  " + "\n  ".join(files), flush=True)

        apps = os.path.join(prefix, "share/applications")
        desktop_name = "app.halvora.desktop.desktop"
        entry = check_desktop_entry(prefix, os.path.join(apps, desktop_name))
        check_icons(prefix, entry.get("Icon", ""))
        check_metainfo(os.path.join(prefix, "share/metainfo/app.halvora.desktop.metainfo.xml"),
                       entry, desktop_name)
        with gzip.open(os.path.join(prefix, "share/man/man1/halvora-desktop.1.gz"), "rt") as f:
            expect(f.readline().startswith(".TH halvora\\-desktop 1 "), "manual page header")
        expect(os.access(os.path.join(prefix, "bin/halvora-desktop"), os.X_OK),
               "bin/halvora-desktop is not executable")
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("PASS")


if __name__ == "__main__":
    main()
