#!/usr/bin/env python3
"""Writes the GUI's own images under gfx/guis/ as 32-bit TGAs: the white square the GUI fills
rectangles with, the arrow and hand cursors, the scroll bar's track, thumb and four arrows, and
the load screen shown for a map without a picture of its own, the main menu's sample demo
time line (gfx/guis/demo/): its statistics file, the strip the curves are painted into and a
preview picture for each marker, the kill lines' icons (gfx/guis/killicons/), the three
crosshairs the player's settings choose among (gfx/guis/crosshairs/), the movement keys' overlay
(gfx/guis/showinput/), the icons of pickups and
powerups the HUDs show ("inv_icon", gfx/guis/hud/icons/) and the sprites floating over players
(gfx/mp/icons/). Shapes are white with their coverage in alpha, so a GUI colour or a material's
stage colour tints them."""
import math
import os
import struct
import sys


def write(path, size, covered, grey=255, shade=None):
    """covered(x, y) -> alpha 0..255 for the pixel at column x, row y (row 0 on top); shade(x, y)
    gives an opaque picture's (r, g, b) instead."""
    width, height = size
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            if shade is not None:
                r, g, b = shade(x, y)
                pixels += bytes((b, g, r, 255))
                continue
            a = covered(x, y)
            v = grey if a else 0
            pixels += bytes((v, v, v, a))
    with open(path, 'wb') as f:
        f.write(header + bytes(pixels))


def arrow(x, y):
    # A pointer with its tip at the top-left corner, where the GUI places the cursor.
    if y >= 24 or x > y * 0.6 + 1:
        return 0
    return 255


def hand(x, y):
    finger = 10 <= x < 16 and 2 <= y < 18
    palm = 6 <= x < 26 and 14 <= y < 30
    return 255 if finger or palm else 0


def triangle(direction, size=16):
    def covered(x, y):
        cx, cy = x - size / 2 + 0.5, y - size / 2 + 0.5
        along, across = {'right': (cx, cy), 'left': (-cx, cy), 'down': (cy, cx), 'up': (-cy, cx)}[direction]
        # Tip at along = 5, base at along = -4.
        return 255 if -4 <= along <= 5 and abs(across) <= (5 - along) * 0.55 else 0
    return covered


def main(root):
    folder = os.path.join(root, 'gfx', 'guis')
    os.makedirs(folder, exist_ok=True)
    out = lambda name: os.path.join(folder, name + '.tga')
    write(out('white'), (8, 8), lambda x, y: 255)
    write(out('guicursor_arrow'), (32, 32), arrow)
    write(out('guicursor_hand'), (32, 32), hand)
    write(out('scrollbarh'), (32, 16), lambda x, y: 255 if 4 <= y < 12 else 0, 160)
    write(out('scrollbarv'), (16, 32), lambda x, y: 255 if 4 <= x < 12 else 0, 160)
    write(out('scrollbar_thumb'), (16, 16), lambda x, y: 255 if 1 <= x < 15 and 1 <= y < 15 else 0)
    for direction in ('right', 'left', 'up', 'down'):
        write(out('scrollbar_' + direction), (16, 16), triangle(direction))
    # A dark blue fall from top to bottom, the main menu's colours.
    os.makedirs(os.path.join(folder, 'loadscreens'), exist_ok=True)
    write(out('loadscreens/generic'), (64, 64), None,
          shade=lambda x, y: (20 - y // 8, 41 - y // 4, 102 - y // 2))

    write_demo_timeline(os.path.join(folder, 'demo'))
    write_kill_icons(os.path.join(folder, 'killicons'))
    write_crosshairs(os.path.join(folder, 'crosshairs'))
    write_show_input(os.path.join(folder, 'showinput'))
    write_pickup_icons(os.path.join(folder, 'hud', 'icons'))
    write_player_icons(os.path.join(root, 'gfx', 'mp', 'icons'))


def write_crosshairs(folder):
    """The player's crosshairs ("mtr_crosshair01".."03"): a dot, a cross and a ring, centred in
    32 x 32 so the cursor's offsets place their middle on the view's."""
    os.makedirs(folder, exist_ok=True)

    def dot(x, y):
        return 255 if (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 4 else 0

    def cross(x, y):
        arm = lambda a, b: 14 <= a < 18 and (3 <= b < 12 or 20 <= b < 29)
        return 255 if arm(x, y) or arm(y, x) else 0

    def ring(x, y):
        d = (x - 15.5) ** 2 + (y - 15.5) ** 2
        return 255 if 64 <= d <= 100 else 0

    for name, covered in (('crosshair_dot', dot), ('crosshair_cross', cross), ('crosshair_ring', ring)):
        write(os.path.join(folder, name + '.tga'), (32, 32), covered)


def write_show_input(folder):
    """The HUD's overlay of the movement keys held ("hud_showInput"): a centre block between four
    arrows, and the jump and crouch arrows beside them. The HUD tints a held key's picture."""
    os.makedirs(folder, exist_ok=True)
    pictures = {
        'center': lambda x, y: 255 if 4 <= x < 12 and 4 <= y < 12 else 0,
        'forward': triangle('up'),
        'back': triangle('down'),
        'moveleft': triangle('left'),
        'moveright': triangle('right'),
        # Jump and crouch: an arrow over (or under) a bar, so they read apart from the walk keys.
        'moveup': lambda x, y: 255 if triangle('up')(x, y) or 13 <= y < 15 and 3 <= x < 13 else 0,
        'movedown': lambda x, y: 255 if triangle('down')(x, y) or 1 <= y < 3 and 3 <= x < 13 else 0,
    }
    for name, covered in pictures.items():
        write(os.path.join(folder, 'hud_showinput_' + name + '.tga'), (16, 16), covered)


def write_kill_icons(folder):
    """The kill lines' icons (the HUD names them "w00".."w15", "dm0".."dm9" and "qad"): a gun for
    a weapon's kill, a skull for any other death, a ring for the quad damage."""
    os.makedirs(folder, exist_ok=True)

    def gun(x, y):
        barrel = 3 <= x < 16 and 2 <= y < 5
        body = 3 <= x < 10 and 2 <= y < 7
        grip = 3 <= x < 7 and 7 <= y < 10
        return 255 if barrel or body or grip else 0

    def skull(x, y):
        cx, cy = x - 4.5, y - 4.0
        head = cx * cx + cy * cy <= 16 and y < 8
        jaw = 2 <= x < 8 and 7 <= y < 10
        eyes = y == 4 and x in (2, 3, 6, 7)
        return 255 if (head or jaw) and not eyes else 0

    def ring(x, y):
        d = (x - 4.5) ** 2 + (y - 4.5) ** 2
        return 255 if 9 <= d <= 25 else 0

    write(os.path.join(folder, 'weapon.tga'), (16, 10), gun)
    write(os.path.join(folder, 'death.tga'), (10, 10), skull)
    write(os.path.join(folder, 'quad.tga'), (10, 10), ring)


def write_pickup_icons(folder):
    """The icons of the items' and powerups' "inv_icon" keys, 32 x 32, each a plain shape the HUD
    tints: what the pickup gives (health, armour, a weapon) or what the powerup does."""
    os.makedirs(folder, exist_ok=True)

    def d2(x, y):
        return (x - 15.5) ** 2 + (y - 15.5) ** 2

    def cross(x, y):
        return 255 if (12 <= x < 20 and 4 <= y < 28) or (4 <= x < 28 and 12 <= y < 20) else 0

    def shield(x, y):
        # Straight on top, narrowing to a point at the bottom.
        half = 12 if y < 16 else 12 * (28 - y) / 12
        return 255 if 4 <= y < 28 and abs(x - 15.5) <= half else 0

    def gun(x, y):
        barrel = 4 <= x < 29 and 9 <= y < 14
        body = 4 <= x < 16 and 9 <= y < 18
        grip = 5 <= x < 11 and 18 <= y < 26
        return 255 if barrel or body or grip else 0

    def ring(x, y):
        return 255 if 100 <= d2(x, y) <= 169 else 0

    def chevrons(x, y):
        # Two arrows pointing right: speed.
        def arrow(left):
            return abs(y - 15.5) <= 10 and 0 <= x - left - abs(y - 15.5) * 0.6 < 5
        return 255 if arrow(4) or arrow(14) else 0

    def plus_ring(x, y):
        return 255 if ring(x, y) or (14 <= x < 18 and 8 <= y < 24) or (8 <= x < 24 and 14 <= y < 18) else 0

    def dashed_ring(x, y):
        angle = math.atan2(y - 15.5, x - 15.5)
        return 255 if ring(x, y) and int((angle + math.pi) / (math.pi / 6)) % 2 == 0 else 0

    def bullets(x, y):
        return 255 if any(left <= x < left + 5 and (8 <= y < 26 or (y >= 5 and abs(x - left - 2) <= (y - 4))) for left in (6, 13, 20)) else 0

    def double_bars(x, y):
        return 255 if (7 <= x < 13 or 19 <= x < 25) and 5 <= y < 27 else 0

    def star(x, y):
        angle = math.atan2(y - 15.5, x - 15.5)
        reach = 7 + 6 * abs(math.cos(2.5 * angle))
        return 255 if d2(x, y) <= reach * reach else 0

    def up_arrow(x, y):
        head = 4 <= y < 16 and abs(x - 15.5) <= (y - 4)
        shaft = 12 <= x < 20 and 16 <= y < 28
        return 255 if head or shaft else 0

    icons = {
        'health': cross, 'armor': shield, 'weapon': gun,
        'quad': ring, 'haste': chevrons, 'regeneration': plus_ring, 'invisibility': dashed_ring,
        'ammoregen': bullets, 'guard': shield, 'doubler': double_bars, 'scout': chevrons,
        'deadzone': star, 'damageboost': up_arrow,
    }
    for name, covered in icons.items():
        write(os.path.join(folder, name + '.tga'), (32, 32), covered)


def write_player_icons(folder):
    """The sprites over other players' heads (the player definition's "mtr_team_icon_*",
    "mtr_icon_chatting" and "mtr_award_*" materials), 32 x 32: a marker pointing down at a team
    mate, a speech bubble with three dots over one who types, a star over one who earned an award."""
    os.makedirs(folder, exist_ok=True)

    def team(x, y):
        # A wide triangle, its tip at the bottom, over the head it marks.
        return 255 if 6 <= y < 26 and abs(x - 15.5) <= (26 - y) * 0.7 else 0

    def bubble(x, y):
        body = ((x - 15.5) / 14) ** 2 + ((y - 13.5) / 10) ** 2 <= 1
        tail = 20 <= y < 30 and 8 <= x < 14 and x - 8 >= (y - 20) * 0.6
        dot = 11 <= y < 16 and any(abs(x - c) < 2.5 for c in (9.5, 15.5, 21.5))
        return 255 if (body or tail) and not dot else 0

    def star(x, y):
        angle = math.atan2(y - 15.5, x - 15.5)
        reach = 7 + 7 * abs(math.cos(2.5 * angle))
        return 255 if (x - 15.5) ** 2 + (y - 15.5) ** 2 <= reach * reach else 0

    for name, covered in (('team', team), ('chatting', bubble), ('award', star)):
        write(os.path.join(folder, name + '.tga'), (32, 32), covered)


# The sample demo lasts two minutes (7200 sixtieths of a second); a preview every 30 seconds
# from 0:15, each file named by its time.
DEMO_RECORDS = 240
DEMO_PREVIEWS = (900, 2700, 4500, 6300)


def write_demo_timeline(folder):
    os.makedirs(os.path.join(folder, 'timeline'), exist_ok=True)
    # A 32-bit record count, then four 16-bit values a record: the four curves the time line
    # paints (their scales fill 0..100, 0..125, 0..12 and 0..100).
    records = []
    for i in range(DEMO_RECORDS):
        t = i / DEMO_RECORDS
        records.append((int(50 + 45 * math.sin(t * 6.3)), int(60 + 55 * math.sin(t * 11.0 + 1.0)),
                        int(6 + 5 * math.sin(t * 3.1)), int(i * 100 // DEMO_RECORDS)))
    data = struct.pack('<i', len(records))
    for record in records:
        data += struct.pack('<4h', *record)
    with open(os.path.join(folder, 'timeline.stats'), 'wb') as f:
        f.write(data)
    # The strip the curves are painted into once the time line opens.
    write(os.path.join(folder, 'timeline.tga'), (512, 64), lambda x, y: 0)
    # Previews: the menu's blue with a bright bar that moves along with the time.
    for n, time in enumerate(DEMO_PREVIEWS):
        bar = 8 + n * 14
        write(os.path.join(folder, 'timeline', '%d.tga' % time), (64, 48), None,
              shade=lambda x, y, bar=bar: (255, 217, 51) if bar <= x < bar + 8 else (20, 41 + y, 102 + y))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_gui_images.py <data folder>')
    main(sys.argv[1])
