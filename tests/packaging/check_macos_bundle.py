#!/usr/bin/env python3
"""The macOS bundle metadata the build writes from the configuration: the Info.plist read
with plistlib as macOS would read it, and the disk-image layout.

    check_macos_bundle.py <folder with Info.plist and disk-image-layout.json> <icons folder>
"""

import json
import os
import plistlib
import sys

failures = []


def expect_equal(actual, expected, what):
    if actual != expected:
        failures.append(what)
        print(f"FAIL: {what}: expected {expected!r}, got {actual!r}", flush=True)


def main():
    folder, icons = sys.argv[1:3]
    with open(os.path.join(folder, "Info.plist"), "rb") as f:
        plist = plistlib.load(f)
    expected = {
        "CFBundleIdentifier": "app.halvora.desktop",
        "CFBundleName": "Halvora",
        "CFBundleDisplayName": "Halvora",
        "CFBundleShortVersionString": "0.1.9",
        "CFBundleVersion": "0.1.9",
        "LSMinimumSystemVersion": "10.13",
        "CFBundleIconFile": "icon.icns",
        "NSHighResolutionCapable": True,
        "CFBundleURLTypes": [{"CFBundleURLName": "app.halvora.desktop",
                              "CFBundleURLSchemes": ["halvora"]}],
        "CFBundleExecutable": "halvora-desktop",
        "CFBundlePackageType": "APPL",
        "CFBundleInfoDictionaryVersion": "6.0",
        "CFBundleDevelopmentRegion": "tr",
    }
    for key, value in expected.items():
        expect_equal(plist.get(key), value, f"Info.plist {key}")
    expect_equal(sorted(set(plist) - set(expected)), [], "Info.plist keys nobody checks")
    # The icon the plist names is one the packaging step can copy into Resources/.
    expect_equal(os.path.isfile(os.path.join(icons, plist.get("CFBundleIconFile", ""))), True,
                 "CFBundleIconFile names a file of the icons folder")

    with open(os.path.join(folder, "disk-image-layout.json"), encoding="utf-8") as f:
        layout = json.load(f)
    expect_equal(layout.get("window"), {"width": 660, "height": 400}, "disk image window")
    expect_equal(layout.get("icon"), plist.get("CFBundleIconFile"), "disk image icon")
    expect_equal(layout.get("title"), "Halvora 0.1.9", "disk image title")
    expect_equal(layout.get("contents"), [
        {"name": "Halvora.app", "type": "app", "x": 180, "y": 170},
        {"name": "Applications", "type": "link", "target": "/Applications", "x": 480, "y": 170},
    ], "disk image contents")
    # The application's folder in the image is the bundle named by the plist.
    apps = [c for c in layout.get("contents", []) if c.get("type") == "app"]
    expect_equal([a.get("name") for a in apps], [f"{plist.get('CFBundleName')}.app"],
                 "bundle folder named after CFBundleName")
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("PASS")


if __name__ == "__main__":
    main()
