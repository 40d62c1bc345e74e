#!/usr/bin/env python3
"""Writes the map source of the default server's box room: a closed room of six wall brushes
with four deathmatch spawn spots, two team spots for each team ("marine" and "vornak"), a location
naming the room, a light, "panels_1", the wall panels (a model of the ".proc") whose material
shows a GUI. With --tone it writes the tone test room instead: the same room with "speaker_1", a
speaker in its middle playing the looping 440 Hz hum, for the tests that listen for a steady tone.
Usage: make_boxroom_map.py [--tone] OUTPUT.map"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mapgen  # noqa: E402

# Inner space of the room and the thickness of its walls, in map units.
HALF_WIDTH = 256
HEIGHT = 256
WALL = 16
SCALE = 1.0 / 128.0   # one texture repeat every 128 units

MATERIALS = {
    "floor": "textures/boxroom/floor",
    "ceiling": "textures/boxroom/ceiling",
    "wall": "textures/boxroom/wall",
    "panel": "textures/boxroom/panel",
}

# A panel at the middle of each wall, half a unit out from it, at eye height: whichever deathmatch
# spot a player starts at, it faces one.
PANEL_MODEL = "models/boxroom/panels"
PANEL_HALF_WIDTH = 80
PANEL_BOTTOM = 8
PANEL_TOP = 128


# Spots a little above the floor, facing the middle of the room.
DEATHMATCH_SPOTS = [
    ("spawn_1", "-128 0 1", "0"),
    ("spawn_2", "128 0 1", "180"),
    ("spawn_3", "0 -128 1", "90"),
    ("spawn_4", "0 128 1", "270"),
]
TEAM_SPOTS = [
    ("marine_1", "marine", "-192 -192 1", "45"),
    ("marine_2", "marine", "-192 192 1", "315"),
    ("vornak_1", "vornak", "192 -192 1", "135"),
    ("vornak_2", "vornak", "192 192 1", "225"),
]


# The room's one light hangs at its middle. A point light's brightness falls with the square of
# the distance both across and along its volume, so the volume reaches well past the walls: with a
# volume just wider than the room, high up, the walls and the floor at the spawn spots were all
# but black.
LIGHT_ORIGIN = "0 0 128"
LIGHT_RADIUS = "768 768 448"

# The hum's shader (sound/orvan.sndshd) reaches 2000 units: the room's far corners are well inside.
SPEAKER_ORIGIN = "0 0 64"
SPEAKER_SHADER = "boxroom/tone440"


def box_brush(lo, hi, material):
    return mapgen.box_brush(lo, hi, material, SCALE)


def room_brushes():
    return mapgen.room_brushes(HALF_WIDTH, HALF_WIDTH, HEIGHT, WALL, MATERIALS["floor"], MATERIALS["ceiling"],
                               MATERIALS["wall"], SCALE)


def panel_faces():
    """The four panels, each facing into the room, s running left to right and t top to bottom as
    seen from the room, so a GUI on them reads upright."""
    faces = []
    at = HALF_WIDTH - 0.5
    # (inward normal, right-hand direction seen from the room)
    for (nx, ny), (rx, ry) in (((-1, 0), (0, -1)), ((1, 0), (0, 1)), ((0, -1), (1, 0)), ((0, 1), (-1, 0))):
        cx, cy = -nx * at, -ny * at
        w = PANEL_HALF_WIDTH

        def corner(side, z, s, t):
            return (cx + rx * w * side, cy + ry * w * side, z, s, t)
        faces.append((MATERIALS["panel"], [corner(-1, PANEL_BOTTOM, 0, 1), corner(1, PANEL_BOTTOM, 1, 1),
                                           corner(1, PANEL_TOP, 1, 0), corner(-1, PANEL_TOP, 0, 0)]))
    return faces


def main():
    args = sys.argv[1:]
    tone = args[:1] == ["--tone"]
    if tone:
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    ents = [[("classname", "worldspawn"), ("message", "tone test room" if tone else "box room")]]
    for name, origin, angle in DEATHMATCH_SPOTS:
        ents.append([("classname", "info_player_deathmatch"), ("name", name), ("origin", origin),
                     ("angle", angle)])
    for name, team, origin, angle in TEAM_SPOTS:
        ents.append([("classname", "info_player_team"), ("name", name), ("team", team),
                     ("origin", origin), ("angle", angle)])
    ents.append([("classname", "info_location"), ("name", "location_1"), ("location", "Box Room"),
                 ("origin", "0 0 128")])
    ents.append([("classname", "light"), ("name", "light_1"), ("origin", LIGHT_ORIGIN),
                 ("light_radius", LIGHT_RADIUS)])
    ents.append([("classname", "func_static"), ("name", "panels_1"), ("origin", "0 0 0"), ("model", PANEL_MODEL),
                 ("solid", "0")])
    if tone:
        ents.append([("classname", "speaker"), ("name", "speaker_1"), ("origin", SPEAKER_ORIGIN),
                     ("s_shader", SPEAKER_SHADER)])
    mapgen.write_lines(args[0], mapgen.map_lines(ents, room_brushes()))


if __name__ == "__main__":
    main()
