#!/usr/bin/env python3
"""The manual as a web page fits the window: no sideways scroll.

usage: manual_page_test.py PAGE

The page is opened in the distribution's headless Chromium at widths from
a phone's to a desktop's, with a script that writes the document's scroll
width into the DOM; the widest element is named when it does not fit.
"""
import os
import re
import subprocess
import sys
import tempfile

PROBE = """<script>
var widest = "";
document.querySelectorAll("body *").forEach(function (e) {
  if (e.getBoundingClientRect().right > window.innerWidth && !widest)
    widest = e.tagName + ": " + e.textContent.slice(0, 60);
});
document.body.setAttribute("data-scroll-width",
                           document.documentElement.scrollWidth);
document.body.setAttribute("data-widest", widest);
</script>"""


def main():
    page = open(sys.argv[1], encoding="utf-8").read()
    if "</body>" not in page:
        print("FAIL: no </body> in", sys.argv[1])
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        probed = os.path.join(work, "page.html")
        with open(probed, "w", encoding="utf-8") as out:
            out.write(page.replace("</body>", PROBE + "</body>"))
        for width in (600, 1000, 1400):
            dom = subprocess.run(
                ["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                 "--hide-scrollbars", f"--window-size={width},800",
                 "--dump-dom", "file://" + probed],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                timeout=120, check=True).stdout.decode()
            found = re.search(r'data-scroll-width="(\d+)"', dom)
            if found is None:
                print(f"FAIL: at {width} px the probe did not run")
                failures += 1
                continue
            scroll = int(found.group(1))
            if scroll > width:
                widest = re.search(r'data-widest="([^"]*)"', dom).group(1)
                print(f"FAIL: at {width} px the page is {scroll} px wide: "
                      f"{widest}")
                failures += 1
    if failures:
        return 1
    print("manual page fits: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
