#!/usr/bin/python3
"""Writes a few small app bundles that look like real ones, for the demo.

    sample-apps.py FOLDER     → FOLDER/Mail.app, Notes.app, … (one path per line on stdout)

Each bundle has an Info.plist, an executable that does nothing, and an ICNS icon drawn here:
a rounded square with a gradient and a white symbol, at the sizes the Dock and the panel use.
"""
import os
import plistlib
import stat
import sys

from PIL import Image, ImageDraw

SIZE = 1024
# Name, top colour, bottom colour, symbol.
APPS = [
    ("Mail", (88, 170, 255), (20, 98, 230), "envelope"),
    ("Notes", (255, 222, 92), (244, 170, 20), "lines"),
    ("Calendar", (255, 255, 255), (228, 228, 232), "calendar"),
    ("Music", (255, 92, 120), (220, 30, 70), "note"),
    ("Photos", (120, 220, 140), (30, 150, 90), "mountains"),
    ("Terminal", (70, 70, 78), (24, 24, 28), "prompt"),
]


def gradient(top, bottom):
    image = Image.new("RGBA", (SIZE, SIZE))
    draw = ImageDraw.Draw(image)
    for y in range(SIZE):
        t = y / (SIZE - 1)
        colour = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
        draw.line([(0, y), (SIZE, y)], fill=colour + (255,))
    return image


def symbol(draw, kind):
    white = (255, 255, 255, 255)
    if kind == "envelope":
        draw.rounded_rectangle((250, 330, 774, 694), radius=40, fill=white)
        draw.line([(270, 350), (512, 540), (754, 350)], fill=(20, 98, 230, 255), width=36,
                  joint="curve")
    elif kind == "lines":
        draw.rounded_rectangle((250, 230, 774, 794), radius=40, fill=white)
        for y in (380, 480, 580, 680):
            draw.line([(320, y), (704, y)], fill=(200, 200, 206, 255), width=18)
    elif kind == "calendar":
        draw.rounded_rectangle((250, 250, 774, 774), radius=50, fill=white,
                               outline=(210, 210, 216, 255), width=8)
        draw.rectangle((250, 250, 774, 380), fill=(235, 60, 60, 255))
        draw.rounded_rectangle((250, 250, 774, 300), radius=50, fill=(235, 60, 60, 255))
        for row in range(3):
            for column in range(4):
                x, y = 320 + column * 110, 440 + row * 100
                draw.rounded_rectangle((x, y, x + 64, y + 56), radius=10,
                                       fill=(70, 70, 80, 255))
    elif kind == "note":
        draw.ellipse((300, 600, 460, 740), fill=white)
        draw.ellipse((560, 540, 720, 680), fill=white)
        draw.rectangle((420, 300, 460, 680), fill=white)
        draw.rectangle((680, 240, 720, 620), fill=white)
        draw.polygon([(420, 300), (720, 240), (720, 330), (420, 390)], fill=white)
    elif kind == "mountains":
        draw.ellipse((600, 260, 720, 380), fill=(255, 240, 150, 255))
        draw.polygon([(220, 760), (430, 420), (600, 760)], fill=white)
        draw.polygon([(460, 760), (640, 500), (804, 760)], fill=(230, 250, 235, 255))
    elif kind == "prompt":
        draw.line([(290, 400), (420, 512), (290, 624)], fill=(120, 240, 140, 255), width=48,
                  joint="curve")
        draw.rectangle((470, 590, 700, 636), fill=(230, 230, 230, 255))


def icon(top, bottom, kind):
    mask = Image.new("L", (SIZE, SIZE), 0)
    ImageDraw.Draw(mask).rounded_rectangle((100, 100, 924, 924), radius=185, fill=255)
    image = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    image.paste(gradient(top, bottom), (0, 0), mask)
    symbol(ImageDraw.Draw(image), kind)
    return image


def write_bundle(folder, name, top, bottom, kind):
    bundle = os.path.join(folder, name + ".app")
    os.makedirs(os.path.join(bundle, "Contents", "MacOS"), exist_ok=True)
    os.makedirs(os.path.join(bundle, "Contents", "Resources"), exist_ok=True)
    info = {
        "CFBundleName": name,
        "CFBundleIdentifier": "com.example.sample." + name.lower(),
        "CFBundleExecutable": name,
        "CFBundleIconFile": "AppIcon",
        "CFBundlePackageType": "APPL",
        "CFBundleShortVersionString": "1.0",
    }
    with open(os.path.join(bundle, "Contents", "Info.plist"), "wb") as out:
        plistlib.dump(info, out)
    executable = os.path.join(bundle, "Contents", "MacOS", name)
    with open(executable, "w") as out:
        out.write("#!/bin/sh\n# A sample app: it has nothing to show.\nexit 0\n")
    os.chmod(executable, os.stat(executable).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    icon(top, bottom, kind).save(os.path.join(bundle, "Contents", "Resources", "AppIcon.icns"))
    return bundle


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: sample-apps.py FOLDER")
    for name, top, bottom, kind in APPS:
        print(write_bundle(sys.argv[1], name, top, bottom, kind))


if __name__ == "__main__":
    main()
