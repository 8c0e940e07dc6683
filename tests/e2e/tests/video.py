#!/usr/bin/env python3
"""Video plays with the shell's rendering choices: a muted, looping VP8 clip of colour bars
in the application's page reaches half a second of playback, and its frames are on the
screen (the bars' yellow and cyan in the video's place), not a black or empty box."""

from e2e_util import Shell, check, log, main, screenshot, server, set_start_page, wait_for

# Where the page places the video (page coordinates) and a row through its upper bars.
VIDEO_LEFT, VIDEO_TOP, VIDEO_WIDTH, VIDEO_HEIGHT = 20, 120, 320, 180
BAR_ROW = VIDEO_TOP + VIDEO_HEIGHT // 3


def is_yellow(c):
    return c[0] > 150 and c[1] > 150 and c[2] < 90


def is_cyan(c):
    return c[0] < 90 and c[1] > 150 and c[2] > 150


def test():
    set_start_page("/test/video")
    shell = Shell()
    window = shell.window()
    since = server.mark()

    def played():
        error = server.find(since, page="video", event="error")
        check(not error, f"the video reported an error: {error and error[0]}")
        return server.find(since, page="video", event="playing")
    report = wait_for(played, 30, "the video to play half a second")[0]
    log(f"video at {report.query.get('time')} s of playback")

    top = window.page_top()

    def bars_on_screen():
        colours = window.pixels(VIDEO_LEFT, top + BAR_ROW, VIDEO_WIDTH)
        return colours if any(map(is_yellow, colours)) and any(map(is_cyan, colours)) else None
    try:
        wait_for(bars_on_screen, 10, "the video's colour bars on the screen", interval=0.3)
    finally:
        screenshot("video")


if __name__ == "__main__":
    main(test)
