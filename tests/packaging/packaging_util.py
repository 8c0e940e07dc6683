"""What an installation of the shell holds, shared by the install and the package checks."""

import configparser
import os
import re
import struct

# Every file an installation holds, relative to its prefix.
INSTALLED_FILES = {
    "bin/halvora-desktop",
    "share/applications/app.halvora.desktop.desktop",
    "share/metainfo/app.halvora.desktop.metainfo.xml",
    "share/icons/hicolor/32x32/apps/app.halvora.desktop.png",
    "share/icons/hicolor/128x128/apps/app.halvora.desktop.png",
    "share/icons/hicolor/256x256/apps/app.halvora.desktop.png",
    "share/man/man1/halvora-desktop.1.gz",
    "share/doc/halvora-desktop/copyright",
    "share/doc/halvora-desktop/changelog.gz",
}
# The program's own shared libraries (its web-process extension) live in a folder of their
# own under the library folder (lib/ or the multiarch lib/<triplet>/).
OWN_LIBRARY = re.compile(r"lib(/[^/]+)?/halvora-desktop/[^/]+\.so")


def check_layout(root, fail):
    """Lists the files under `root` (relative paths, sorted) and reports through `fail`
    every expected file that is missing and every file that is not expected."""
    files = sorted(os.path.relpath(os.path.join(d, f), root)
                   for d, _, names in os.walk(root) for f in names)
    for missing in sorted(INSTALLED_FILES - set(files)):
        fail(f"not installed: {missing}")
    for extra in files:
        if extra not in INSTALLED_FILES and not OWN_LIBRARY.fullmatch(extra):
            fail(f"unexpected file installed: {extra}")
    return files


def png_size(path):
    """(width, height) from a PNG file's header."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def read_desktop_entry(path):
    """The [Desktop Entry] group as a dict, keys as written."""
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])
