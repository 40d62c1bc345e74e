#!/usr/bin/env python3
"""Writes the surfaces' images into a game folder as TGAs: for each surface a diffuse map
("<name>_d"), a normal map made from its height field ("<name>_local") and a specular map
("<name>_s"), all tiling, under textures/orvan/; and the six faces of the sky's cube map
(textures/orvan/sky/sky_<side>). Every image comes from integer hashes of the texel position, so
the same run writes the same bytes.
Usage: make_surface_images.py OUT"""
import math
import os
import struct
import sys

SIZE = 128
FOLDER = "textures/orvan"


def hash_unit(x, y, seed):
    """A value in [0, 1) for a lattice point, the same on every run."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return (h & 0xFFFFFF) / float(0x1000000)


def value_noise(u, v, period, seed):
    """Smooth noise of a lattice of `period` cells across the tile, wrapping at its edges."""
    x, y = u * period, v * period
    x0, y0 = int(math.floor(x)), int(math.floor(y))
    fx, fy = x - x0, y - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = hash_unit(x0 % period, y0 % period, seed)
    b = hash_unit((x0 + 1) % period, y0 % period, seed)
    c = hash_unit(x0 % period, (y0 + 1) % period, seed)
    d = hash_unit((x0 + 1) % period, (y0 + 1) % period, seed)
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy


def fbm(u, v, period, octaves, seed):
    total, weight, norm = 0.0, 1.0, 0.0
    for k in range(octaves):
        total += weight * value_noise(u, v, period << k, seed + k)
        norm += weight
        weight *= 0.5
    return total / norm


def clamp(value, lo=0.0, hi=1.0):
    return lo if value < lo else hi if value > hi else value


def seam(coordinate, cells, width):
    """1 inside a cell, falling to 0 over `width` (in cell units) at the cells' edges."""
    f = (coordinate * cells) % 1.0
    edge = min(f, 1.0 - f)
    return clamp(edge / width)


# ---- The surfaces: each gives (height, colour, gloss) of a texel at (u, v) in [0, 1) ----------

def tiles(u, v, base=(0.5, 0.52, 0.55), cells=4, seed=11):
    grout = min(seam(u, cells, 0.04), seam(v, cells, 0.04))
    cell = hash_unit(int(u * cells), int(v * cells), seed)
    grain = fbm(u, v, 8, 3, seed + 1)
    shade = 0.85 + 0.2 * cell + 0.15 * (grain - 0.5)
    colour = [c * (0.45 + 0.55 * grout) * shade for c in base]
    return 0.3 * grout + 0.05 * grain, colour, 0.15 + 0.5 * grout


def metal_plate(u, v, base=(0.55, 0.58, 0.62), seed=21):
    plate = min(seam(u, 2, 0.02), seam(v, 2, 0.02))
    # Rivets near each plate's corners.
    fu, fv = (u * 2) % 1.0, (v * 2) % 1.0
    rivet = 0.0
    for cu in (0.07, 0.93):
        for cv in (0.07, 0.93):
            d = math.hypot(fu - cu, fv - cv)
            rivet = max(rivet, clamp(1.0 - d / 0.03))
    scratches = fbm(u * 4 % 1.0, v, 4, 3, seed)
    shade = 0.8 + 0.35 * (scratches - 0.5) + 0.1 * hash_unit(int(u * 2), int(v * 2), seed)
    colour = [c * shade * (0.55 + 0.45 * plate) + 0.15 * rivet for c in base]
    return 0.4 * plate + 0.3 * rivet, colour, 0.4 + 0.4 * plate * scratches + 0.2 * rivet


def concrete(u, v, base=(0.5, 0.49, 0.46), seed=31):
    rough = fbm(u, v, 4, 5, seed)
    pits = 1.0 if hash_unit(int(u * SIZE), int(v * SIZE), seed + 9) > 0.97 else 0.0
    slab = min(seam(u, 1, 0.01), seam(v, 1, 0.01))
    shade = 0.75 + 0.5 * (rough - 0.5) - 0.25 * pits
    colour = [c * shade * (0.6 + 0.4 * slab) for c in base]
    return 0.5 * rough - 0.2 * pits + 0.2 * slab, colour, 0.08 + 0.1 * rough


def grating(u, v, base=(0.42, 0.44, 0.46), bars=8, seed=41):
    bu, bv = seam(u, bars, 0.3), seam(v, bars, 0.3)
    bar = 1.0 - min(bu, bv)
    rust = fbm(u, v, 8, 3, seed)
    colour = [c * (0.2 + 0.8 * bar) * (0.85 + 0.3 * (rust - 0.5)) for c in base]
    colour[0] += 0.08 * bar * rust
    return bar, colour, 0.6 * bar


def trim(u, v, base=(0.6, 0.55, 0.35), seed=51):
    # Horizontal ribs with a band of chevrons at the middle.
    rib = 0.5 + 0.5 * math.cos(v * 2 * math.pi * 8)
    stripe = 1.0 if 0.4 < v < 0.6 and ((u * 8 + v * 4) % 1.0) < 0.5 else 0.0
    wear = fbm(u, v, 8, 3, seed)
    colour = [c * (0.7 + 0.3 * rib) * (0.85 + 0.3 * (wear - 0.5)) for c in base]
    if stripe:
        colour = [0.12, 0.12, 0.12]
    return 0.3 * rib, colour, 0.3 + 0.4 * rib


def hazard(u, v, seed=61):
    stripe = ((u + v) * 4) % 1.0 < 0.5
    wear = fbm(u, v, 8, 4, seed)
    base = (0.85, 0.65, 0.1) if stripe else (0.12, 0.12, 0.12)
    shade = 0.7 + 0.6 * (wear - 0.5)
    return 0.1 * wear, [c * shade for c in base], 0.25


def diamond_plate(u, v, base=(0.6, 0.62, 0.64), seed=71):
    cells = 8
    fu, fv = (u * cells) % 1.0, (v * cells) % 1.0
    # Two raised diamonds per cell, crossing ways.
    d1 = clamp(1.0 - (abs(fu - 0.25) * 4 + abs(fv - 0.25) * 1.2))
    d2 = clamp(1.0 - (abs(fu - 0.75) * 1.2 + abs(fv - 0.75) * 4))
    bump = max(d1, d2)
    grime = fbm(u, v, 4, 4, seed)
    colour = [c * (0.7 + 0.3 * bump) * (0.8 + 0.4 * (grime - 0.5)) for c in base]
    return 0.5 * bump, colour, 0.5 + 0.3 * bump


def rusty_metal(u, v, seed=81):
    rust = fbm(u, v, 4, 5, seed)
    patch = clamp((rust - 0.45) * 5)
    steel = (0.5, 0.52, 0.55)
    oxide = (0.55, 0.3, 0.15)
    colour = [s + (o - s) * patch for s, o in zip(steel, oxide)]
    colour = [c * (0.8 + 0.4 * (fbm(u, v, 16, 2, seed + 5) - 0.5)) for c in colour]
    return 0.2 * patch + 0.1 * rust, colour, 0.6 * (1.0 - patch) + 0.05


def brick(u, v, base=(0.55, 0.3, 0.22), seed=91):
    rows = 8
    row = int(v * rows)
    shift = 0.5 if row % 2 else 0.0
    mortar = min(seam(u + shift / 4, 4, 0.06), seam(v, rows, 0.1))
    tone = hash_unit(int((u + shift / 4) * 4) % 4, row, seed)
    grain = fbm(u, v, 16, 2, seed + 1)
    colour = [c * (0.8 + 0.3 * tone + 0.2 * (grain - 0.5)) for c in base]
    colour = [m + (c - m) * mortar for c, m in zip(colour, (0.5, 0.5, 0.48))]
    return 0.3 * mortar + 0.05 * grain, colour, 0.1


def panel_wall(u, v, base=(0.6, 0.62, 0.66), seed=101):
    """The box room's wall: tall panels over a kick plate, a darker band at eye height."""
    panel = min(seam(u, 2, 0.03), seam(v, 1, 0.02))
    kick = 1.0 if v > 0.82 else 0.0
    band = 1.0 if 0.3 < v < 0.36 else 0.0
    grain = fbm(u, v, 8, 4, seed)
    shade = (0.85 + 0.3 * (grain - 0.5)) * (0.5 + 0.5 * panel)
    colour = [c * shade for c in base]
    if kick:
        colour = [c * 0.7 for c in colour]
    if band:
        colour = [colour[0] * 0.55, colour[1] * 0.75, colour[2] * 1.05]
    return 0.35 * panel + 0.1 * kick - 0.1 * band, colour, 0.3 + 0.3 * panel


def floor_slabs(u, v, base=(0.47, 0.45, 0.42), seed=111):
    """The box room's floor: worn concrete slabs with darker joints and a tile inset."""
    joint = min(seam(u, 2, 0.02), seam(v, 2, 0.02))
    rough = fbm(u, v, 8, 4, seed)
    slab = hash_unit(int(u * 2), int(v * 2), seed)
    shade = (0.85 + 0.3 * (rough - 0.5) + 0.1 * (slab - 0.5)) * (0.5 + 0.5 * joint)
    return 0.3 * joint + 0.15 * rough, [c * shade for c in base], 0.1 + 0.2 * joint


def ceiling_tiles(u, v, base=(0.78, 0.78, 0.76), seed=121):
    frame = min(seam(u, 2, 0.05), seam(v, 2, 0.05))
    speck = fbm(u, v, 16, 2, seed)
    shade = (0.9 + 0.15 * (speck - 0.5)) * (0.7 + 0.3 * frame)
    return 0.25 * frame + 0.05 * speck, [c * shade for c in base], 0.1 + 0.3 * (1.0 - frame)


def team_skin(colour, seed):
    """The players' suit: the team colour over armour plates with dark joints and a visor stripe."""
    def surface(u, v):
        plate = min(seam(u, 4, 0.06), seam(v, 4, 0.06))
        stripe = 1.0 if 0.45 < v < 0.55 else 0.0
        grain = fbm(u, v, 8, 3, seed)
        shade = (0.8 + 0.3 * (grain - 0.5)) * (0.45 + 0.55 * plate)
        c = [x * shade for x in colour]
        if stripe:
            c = [0.9, 0.9, 0.85]
        return 0.3 * plate, c, 0.2 + 0.5 * plate
    return surface


def gun_metal(u, v, seed=131):
    grain = fbm(u * 8 % 1.0, v, 4, 3, seed)
    groove = seam(v, 8, 0.1)
    shade = (0.75 + 0.3 * (grain - 0.5)) * (0.6 + 0.4 * groove)
    return 0.2 * groove, [0.3 * shade, 0.32 * shade, 0.36 * shade], 0.7 * groove


def creature(u, v, seed=141):
    scales = min(seam(u + 0.5 * (int(v * 8) % 2) / 8, 8, 0.15), seam(v, 8, 0.15))
    mottle = fbm(u, v, 4, 4, seed)
    base = (0.35 + 0.2 * mottle, 0.42 + 0.1 * mottle, 0.25)
    return 0.3 * scales, [c * (0.6 + 0.4 * scales) for c in base], 0.35 * scales


def vehicle_paint(u, v, seed=151):
    panel = min(seam(u, 2, 0.02), seam(v, 2, 0.02))
    dirt = fbm(u, v, 4, 4, seed)
    base = (0.35, 0.42, 0.28)
    shade = (0.8 + 0.3 * (dirt - 0.5)) * (0.6 + 0.4 * panel)
    return 0.3 * panel, [c * shade for c in base], 0.2 + 0.4 * panel


def item_paint(u, v, seed=161):
    band = 1.0 if 0.4 < v < 0.6 else 0.0
    grain = fbm(u, v, 8, 2, seed)
    colour = (0.85, 0.85, 0.8) if band else (0.25, 0.5, 0.3)
    return 0.2 * band, [c * (0.85 + 0.3 * (grain - 0.5)) for c in colour], 0.5


SURFACES = {
    "floor": floor_slabs,
    "wall": panel_wall,
    "ceiling": ceiling_tiles,
    "tiles": tiles,
    "tiles_blue": lambda u, v: tiles(u, v, (0.3, 0.42, 0.6), 8, 13),
    "metalplate": metal_plate,
    "metalplate_dark": lambda u, v: metal_plate(u, v, (0.35, 0.37, 0.4), 23),
    "concrete": concrete,
    "concrete_red": lambda u, v: concrete(u, v, (0.55, 0.38, 0.32), 33),
    "grating": grating,
    "trim": trim,
    "hazard": hazard,
    "diamondplate": diamond_plate,
    "rustymetal": rusty_metal,
    "brick": brick,
    "player_marine": team_skin((0.15, 0.35, 0.95), 201),
    "player_vornak": team_skin((0.85, 0.3, 0.2), 211),
    "player_plain": team_skin((0.6, 0.6, 0.6), 221),
    "gunmetal": gun_metal,
    "creature": creature,
    "vehicle": vehicle_paint,
    "item": item_paint,
}

# How steep the normal maps make a unit of height across a texel.
BUMP = 6.0


def tga(width, height, rows):
    """An uncompressed 24-bit TGA, rows given top to bottom."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    return header + b"".join(rows)


def byte(value):
    return int(round(clamp(value) * 255))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def surface_images(surface):
    heights, colours, glosses = [], [], []
    for y in range(SIZE):
        for x in range(SIZE):
            h, c, g = surface(x / SIZE, y / SIZE)
            heights.append(h)
            colours.append(c)
            glosses.append(g)
    diffuse, normal, specular = [], [], []
    for y in range(SIZE):
        drow, nrow, srow = bytearray(), bytearray(), bytearray()
        for x in range(SIZE):
            i = y * SIZE + x
            r, g, b = colours[i]
            drow += bytes((byte(b), byte(g), byte(r)))
            # Slopes across the tile, wrapping; t runs down the image, so up the surface is -y.
            dx = heights[y * SIZE + (x + 1) % SIZE] - heights[y * SIZE + (x - 1) % SIZE]
            dy = heights[((y - 1) % SIZE) * SIZE + x] - heights[((y + 1) % SIZE) * SIZE + x]
            n = (-dx * BUMP, -dy * BUMP, 1.0)
            length = math.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
            nx, ny, nz = (0.5 + 0.5 * k / length for k in n)
            nrow += bytes((byte(nz), byte(ny), byte(nx)))
            s = byte(glosses[i] * 0.6)
            srow += bytes((s, s, s))
        diffuse.append(bytes(drow))
        normal.append(bytes(nrow))
        specular.append(bytes(srow))
    return tga(SIZE, SIZE, diffuse), tga(SIZE, SIZE, normal), tga(SIZE, SIZE, specular)


SKY_SIZE = 64
# Each side face of the cube, seen from inside: the way it faces and its right hand.
SKY_SIDES = {
    "forward": ((1.0, 0.0, 0.0), (0.0, -1.0, 0.0)),
    "left": ((0.0, 1.0, 0.0), (1.0, 0.0, 0.0)),
    "back": ((-1.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
    "right": ((0.0, -1.0, 0.0), (-1.0, 0.0, 0.0)),
}
# Clouds lie low over the horizon and thin out above it, gone below the lowest corner of the
# upper face (35 degrees): there every face meets its neighbour in one clear colour.
CLOUD_TOP = math.radians(30.0)


def sky_direction(side, x, y):
    """The direction from the eye through the texel's centre (rows run from the top down)."""
    s = 2.0 * (x + 0.5) / SKY_SIZE - 1.0
    t = 1.0 - 2.0 * (y + 0.5) / SKY_SIZE
    if side == "up":
        return (s, t, 1.0)
    if side == "down":
        return (s, t, -1.0)
    facing, right = SKY_SIDES[side]
    return (facing[0] + s * right[0], facing[1] + s * right[1], t)


def sky_colour(direction):
    """A dusk sky by the direction's height above the horizon alone, so that the faces agree
    where they meet: an orange horizon deepening to blue overhead, low clouds, a dark ground."""
    dx, dy, dz = direction
    elevation = math.atan2(dz, math.hypot(dx, dy))
    if elevation < 0.0:
        return (0.12, 0.1, 0.1)
    top = (0.1, 0.16, 0.38)
    horizon = (0.85, 0.5, 0.3)
    t = math.sin(elevation)
    c = [h + (t_ - h) * t for h, t_ in zip(horizon, top)]
    # The azimuth wraps once around the sky: the noise's lattice wraps with it.
    azimuth = (math.atan2(dy, dx) / (2.0 * math.pi)) % 1.0
    height = elevation / CLOUD_TOP
    if height < 1.0:
        cloud = clamp((fbm(azimuth, height * 0.25, 8, 4, 300) - 0.5) * 3.0) * (1.0 - height) ** 2
        c = [k + (0.9 - k) * 0.5 * cloud for k in c]
    return c


def sky_face(side):
    """One face of the sky's cube map."""
    rows = []
    for y in range(SKY_SIZE):
        row = bytearray()
        for x in range(SKY_SIZE):
            c = sky_colour(sky_direction(side, x, y))
            row += bytes((byte(c[2]), byte(c[1]), byte(c[0])))
        rows.append(bytes(row))
    return tga(SKY_SIZE, SKY_SIZE, rows)


def main(out):
    for name, surface in SURFACES.items():
        for suffix, data in zip(("_d", "_local", "_s"), surface_images(surface)):
            write(os.path.join(out, FOLDER, name + suffix + ".tga"), data)
    for side in ("forward", "back", "left", "right", "up", "down"):
        write(os.path.join(out, FOLDER, "sky", "sky_%s.tga" % side), sky_face(side))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
