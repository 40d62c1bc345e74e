#!/usr/bin/env python3
"""Writes the junkyard map source and its compiled-map file (".proc"): two rooms of the box room's
size joined by a doorway whose portal carries a gravity separator. Room A holds "crate_1", a
32-unit crate whose bottom is 96 above the floor, held there until activated; the exploding barrels "xbarrel_1" and
"xbarrel_2" 48 apart ("burn" 0, "respawn" 0); "crate_2" held above the entity-name trigger "ename_1"
("touchtriggers" 1; the trigger for "crate_2") that fires "remover_5" at "victim_5"; the touch trigger "touch_1" ("start_on" 1,
a script call "junk_touched") around "crate_5", firing "remover_6" at "victim_6"; "glass_1", a 128 x 128 pane whose model the
".proc" holds; "portal_1"; "location_2". Room B holds "gravity_1" (static, no gravity) and
"crate_4" floating 64 above its floor.
Usage: make_junkyard_map.py OUTPUT.map OUTPUT.proc"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_test_maps  # noqa: E402  (rooms and doorways laid out on cells)
import mapgen  # noqa: E402

PANE_MODEL = "models/junkyard/pane"
PANE_MATERIAL = "textures/boxroom/wall"
CRATE = [("size", "32 32 32")]
VOLUME = [("mins", "-32 -32 -32"), ("maxs", "32 32 32")]


def layout():
    rooms = make_test_maps.Layout()
    a = rooms.room("A", (0, 0))
    b = rooms.room("B", (1, 0))
    rooms.door(a, b, (0, 0), (1, 0))
    return rooms


def entities():
    rooms = layout()
    bx, by = rooms.centre(1)
    _, middle, along, _ = rooms.door_geometry(rooms.doors[0])
    ents = [[("classname", "worldspawn"), ("message", "junkyard")]]
    ents.append([("classname", "info_player_deathmatch"), ("name", "spawn_1"), ("origin", "-200 -200 1"),
                 ("angle", "45")])
    # A moveable's origin is the bottom of its box: 96 above the floor. It does not bounce, so it
    # lands upright and its origin ends on the floor.
    ents.append([("classname", "func_moveable"), ("name", "crate_1"), ("origin", "-150 0 112"),
                 ("nodrop", "1"), ("bouncyness", "0")] + CRATE)
    for name, x in (("xbarrel_1", -150), ("xbarrel_2", -102)):
        ents.append([("classname", "moveable_burningbarrel"), ("name", name), ("origin", "%d 150 24" % x),
                     ("size", "32 32 48"), ("burn", "0"), ("respawn", "0")])
    ents.append([("classname", "func_moveable"), ("name", "crate_2"), ("origin", "100 150 112"),
                 ("nodrop", "1"), ("touchtriggers", "1")] + CRATE)
    ents.append([("classname", "trigger_entityname"), ("name", "ename_1"), ("origin", "100 150 32"),
                 ("entityname", "crate_2"), ("target", "remover_5")] + VOLUME)
    ents.append([("classname", "target_remove"), ("name", "remover_5"), ("origin", "100 200 200"),
                 ("target", "victim_5")])
    ents.append([("classname", "func_static"), ("name", "victim_5"), ("origin", "100 220 200")])
    ents.append([("classname", "func_moveable"), ("name", "crate_5"), ("origin", "100 -150 16")] + CRATE)
    ents.append([("classname", "trigger_touch"), ("name", "touch_1"), ("origin", "100 -150 32"),
                 ("start_on", "1"), ("target", "remover_6"), ("call", "junk_touched")] + VOLUME)
    ents.append([("classname", "target_remove"), ("name", "remover_6"), ("origin", "100 -200 200"),
                 ("target", "victim_6")])
    ents.append([("classname", "func_static"), ("name", "victim_6"), ("origin", "100 -220 200")])
    ents.append([("classname", "func_fracture"), ("name", "glass_1"), ("origin", "-250 0 0"),
                 ("model", PANE_MODEL)])
    ents.append([("classname", "func_portal"), ("name", "portal_1"), ("origin", "%d %d 64" % (middle, along))])
    ents.append([("classname", "info_gravitySeparator"), ("name", "gravsep_1"),
                 ("origin", "%d %d 80" % (middle, along))])
    ents.append([("classname", "info_location"), ("name", "location_2"), ("origin", "%d %d 64" % (bx, by)),
                 ("location", "the zero-gravity room")])
    ents.append([("classname", "info_gravity_static"), ("name", "gravity_1"), ("origin", "%d %d 128" % (bx, by)),
                 ("gravity", "0 0 0")])
    ents.append([("classname", "func_moveable"), ("name", "crate_4"), ("origin", "%d %d 80" % (bx, by)),
                 ("nodrop", "1")] + CRATE)
    return ents


def pane_lines():
    """The pane standing in the plane x = 0 of its entity, 128 wide along y and 128 tall."""
    corners = [(0, -64, 0, 0, 1), (0, 64, 0, 1, 1), (0, 64, 128, 1, 0), (0, -64, 128, 0, 0)]
    return mapgen.named_model_lines(PANE_MODEL, [(PANE_MATERIAL, corners)])


def brushes():
    return layout().brushes()


def proc_text():
    rooms = layout()
    crc = mapgen.geometry_crc(brushes())
    regions = [rooms.region(room) for room in range(len(rooms.rooms))]
    sections = [mapgen.portals_lines(len(rooms.rooms), rooms.portals()), mapgen.area_tree(regions), pane_lines()]
    return "\n".join(mapgen.proc_lines(crc, sections)) + "\n"


def main():
    mapgen.write_map_and_proc(__doc__, entities(), brushes(), proc_text())


if __name__ == "__main__":
    main()
