#!/usr/bin/env python3
"""The Debian package: its control fields, its contents (the same files as an installation
under /usr, owned by root, no maintainer scripts: dpkg's file triggers of
desktop-file-utils and hicolor-icon-theme refresh the desktop database and the icon cache),
and what lintian reports, which is printed in full.

    check_deb.py <package.deb>

Fails on a lintian error, and on a warning that is not in EXPLAINED_WARNINGS.
"""

import os
import re
import subprocess
import sys
import tempfile

from packaging_util import check_layout, read_desktop_entry

# lintian warnings accepted, each with the reason. None at present.
EXPLAINED_WARNINGS = {}

failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", flush=True)


def expect_equal(actual, expected, what):
    if actual != expected:
        fail(f"{what}: expected {expected!r}, got {actual!r}")


def output(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def depends_names(depends):
    """Package names of a Depends field, alternatives included, versions dropped."""
    return {re.split(r"[\s(]", alt.strip(), maxsplit=1)[0]
            for item in depends.split(",") for alt in item.split("|") if alt.strip()}


# Libraries the program links, by soname; the package must depend on the package that holds
# each on the machine it was built on.
LINKED_LIBRARIES = ("libc.so.6", "libgtk-4.so.1", "libwebkitgtk-6.0.so.4", "libglib-2.0.so.0")


def library_package(soname):
    """The installed package that holds the library `soname` (e.g. libgtk-4-1)."""
    found = re.search(rf"^\s*{re.escape(soname)} \(libc6,x86-64\) => (\S+)$",
                      output(["/sbin/ldconfig", "-p"]), re.M)
    if not found:
        fail(f"{soname} is not installed")
        return soname
    path = found.group(1)
    # dpkg knows a library by the path its package gave it: with or without /usr in front
    # (merged /usr), the link or the file it names.
    candidates = [path, os.path.realpath(path)]
    candidates += [c[len("/usr"):] if c.startswith("/usr/") else "/usr" + c for c in candidates]
    for candidate in candidates:
        owner = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if owner.returncode == 0:
            return owner.stdout.split(":", 1)[0]
    fail(f"no installed package holds {path}")
    return soname


def check_control(deb, entry):
    fields = {}
    for name in ("Package", "Version", "Architecture", "Maintainer", "Depends", "Recommends",
                 "Section", "Priority", "Homepage", "Description", "Installed-Size"):
        fields[name] = output(["dpkg-deb", "-f", deb, name]).rstrip("\n")
    print("control fields:", *(f"  {k}: {v}" for k, v in fields.items()), sep="\n")
    expect_equal(fields["Package"], "halvora-desktop", "Package")
    expect_equal(fields["Version"], "0.1.9", "Version")
    expect_equal(fields["Architecture"], output(["dpkg", "--print-architecture"]).strip(),
                 "Architecture")
    expect_equal(fields["Homepage"], "https://halvora.com", "Homepage")
    if not re.fullmatch(r"Halvora <[^<>@\s]+@[^<>@\s]+>", fields["Maintainer"]):
        fail(f"Maintainer is not the package authors with an address: {fields['Maintainer']!r}")
    synopsis, *extended = fields["Description"].split("\n")
    # The package, the desktop entry and the software centre describe it in the same words.
    expect_equal(synopsis, entry.get("Comment"), "Description synopsis (the entry's Comment)")
    if not extended:
        fail("Description has no extended part")
    # Computed from the linked libraries (dpkg-shlibdeps), plus the TLS module: the packages
    # of the release it was built on (Debian 13 renamed some, e.g. libglib2.0-0t64).
    names = depends_names(fields["Depends"])
    for needed in [*map(library_package, LINKED_LIBRARIES), "glib-networking",
                   "ca-certificates"]:
        if needed not in names:
            fail(f"Depends lacks {needed}: {fields['Depends']}")
    # Spell checking works out of the box in the application's two languages.
    recommended = depends_names(fields["Recommends"])
    for needed in ("hunspell-tr", "hunspell-en-us"):
        if needed not in recommended:
            fail(f"Recommends lacks {needed}: {fields['Recommends']!r}")
    for name in ("Section", "Priority", "Installed-Size"):
        if not fields[name]:
            fail(f"{name} is empty")


def check_contents(deb, root):
    listing = output(["dpkg-deb", "-c", deb]).splitlines()
    for line in listing:
        perms, owner = line.split()[:2]
        if owner != "root/root":
            fail(f"not owned by root: {line}")
        if perms[0] == "-" and perms not in ("-rw-r--r--", "-rwxr-xr-x"):
            fail(f"unusual permissions: {line}")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    expect_equal(sorted(os.listdir(root)), ["usr"], "top-level folders of the package")
    files = check_layout(os.path.join(root, "usr"), fail)
    print("contents (under /usr):", *(f"  {f}" for f in files), sep="\n")
    members = output(["sh", "-c", 'dpkg-deb --ctrl-tarfile "$1" | tar -t', "sh", deb]).split()
    members = sorted(m.lstrip("./") for m in members if m.strip("./"))
    expect_equal(members, ["control", "md5sums"], "control archive members (no scripts)")


def run_lintian(deb):
    done = subprocess.run(["lintian", "--info", "--pedantic", "--display-level", ">=pedantic",
                           deb], capture_output=True, text=True)
    if done.returncode not in (0, 1, 2) or "not found" in done.stderr:
        fail(f"lintian did not run ({done.returncode}): {done.stderr.strip()}")
    report = [line for line in done.stdout.splitlines() if re.match(r"[EWIPXO]: ", line)]
    print("lintian:", *(f"  {line}" for line in report) or ["  (nothing)"], sep="\n")
    for line in report:
        kind, rest = line.split(": ", 1)
        tag = rest.split(": ", 1)[1].split()[0] if ": " in rest else rest
        if kind == "E" or (kind == "W" and tag not in EXPLAINED_WARNINGS):
            fail(f"lintian: {line}")


def main():
    deb = sys.argv[1]
    print(f"{deb}: {os.path.getsize(deb)} bytes")
    with tempfile.TemporaryDirectory(prefix="halvora-deb-") as root:
        check_contents(deb, root)
        entry = read_desktop_entry(
            os.path.join(root, "usr/share/applications/app.halvora.desktop.desktop"))
    check_control(deb, entry)
    run_lintian(deb)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("PASS")


if __name__ == "__main__":
    main()
