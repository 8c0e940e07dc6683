#!/usr/bin/env python3
"""Downloads never pass through memory. With $XDG_RUNTIME_DIR on a 64 MB tmpfs (as systemd
desktops have it, capped), a 300 MB download saved into the home folder arrives byte for
byte; its temporary file is on the home file system, beneath the program's cache folder,
and becomes the saved file by a rename (the same file: no copy). Then a download copied
onto another file system is cut short by a kill of every process during the copy: the
partial copy beside the chosen path is gone once the program has started again."""

import os
import signal

from e2e_util import (DOWNLOADS_PRIVATE_FOLDER, WORK_DIR, Shell, check, check_equal, log, main,
                      mount_tmpfs, recorder, run, save_as, server, wait_for)
from navigation import block_centre, start_on

BIG = 300 * 1000 * 1000
# Big enough for a copy that takes a while, small enough for its tmpfs.
COPIED = 150 * 1000 * 1000


def big_download_page(size, name):
    return f"/test/window-open?target=/api/dl/big%3Fname%3D{name}%26size%3D{size}"


def same_bytes(path, size):
    """The file holds exactly the test application's body of `size` bytes."""
    pattern = bytes(i % 251 for i in range(251 * 4096))
    with open(path, "rb") as f:
        offset = 0
        while True:
            chunk = f.read(len(pattern))
            if not chunk:
                return offset == size
            start = offset % 251
            if chunk != (pattern[start:] + pattern[:start])[:len(chunk)]:
                return False
            offset += len(chunk)


def temporary_files():
    try:
        names = os.listdir(DOWNLOADS_PRIVATE_FOLDER)
    except FileNotFoundError:
        return []
    return [os.path.join(DOWNLOADS_PRIVATE_FOLDER, n) for n in names if n.startswith("hv-indirme-")]


def largest_temporary():
    """(device, inode, size) of the largest temporary file, or None."""
    found = []
    for path in temporary_files():
        try:
            info = os.stat(path)
        except FileNotFoundError:
            continue
        found.append((info.st_size, info.st_dev, info.st_ino))
    if not found:
        return None
    size, dev, ino = max(found)
    return (dev, ino, size) if size > 0 else None


def into_home():
    runtime = os.environ["XDG_RUNTIME_DIR"]
    run(["mount", "-t", "tmpfs", "-o", "size=64m,mode=0700", "tmpfs", runtime])
    folder = os.path.join(os.environ["HOME"], "Indirilenler")
    os.makedirs(folder)
    target = os.path.join(folder, "buyuk.bin")

    shell, window = start_on(big_download_page(BIG, "buyuk.bin"), "into-home", "window-open")
    window.click_page(*block_centre(0))
    save_as(window, target)
    arriving = wait_for(largest_temporary, 60, "the temporary file receiving data",
                        interval=0.01)
    wait_for(lambda: recorder.lines(), 300, "the download placed and shown", interval=0.1)
    placed = os.stat(target)
    check_equal(placed.st_size, BIG, "size of the saved file")
    check(same_bytes(target, BIG), "the saved file differs from what the server sent")
    check_equal(arriving[0], os.stat(folder).st_dev,
                "file system of the temporary file (that of the chosen folder expected)")
    check_equal(placed.st_ino, arriving[1], "the saved file is the temporary file renamed")
    in_runtime = [n for _, _, names in os.walk(runtime) for n in names if n.startswith("hv-")]
    check_equal(in_runtime, [], "download files in the runtime folder")
    check_equal(temporary_files(), [], "temporary files after the download")
    log(f"{BIG // 1000000} MB saved into the home folder by a rename")
    shell.quit()


def kill_during_copy():
    other = mount_tmpfs(os.path.join(WORK_DIR, "other-fs"), f"{COPIED // 1000000 + 16}m")
    target = os.path.join(other, "kopya.bin")
    shell, window = start_on(big_download_page(COPIED, "kopya.bin"), "copy-killed",
                             "window-open")
    window.click_page(*block_centre(0))
    save_as(window, target)

    def staging():
        return [n for n in os.listdir(other) if n.startswith("hv-indirme-")]
    wait_for(staging, 120, "the copy beside the chosen path", interval=0.001)
    for pid in shell.descendants():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    shell.wait_exit(10)
    left = staging()
    check(left and not os.path.exists(target),
          "the kill came too late: the copy was complete already")
    log(f"killed during the copy; left beside the chosen path: {left}")

    since = server.mark()
    again = Shell(name="after-kill")
    again.window()
    again.wait_first_page(since=since)
    check_equal(staging(), [], "partial copies beside the chosen path after the next start")
    again.quit()


def test():
    into_home()
    kill_during_copy()


if __name__ == "__main__":
    main(test)
