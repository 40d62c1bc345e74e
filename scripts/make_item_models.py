#!/usr/bin/env python3
"""Writes the models of the items a player picks up into a game folder: per item a small box
(models/items/<name>.ase) standing on the item's origin, with a material of the same name
(materials/items.mtr) that glows in the item's colour, so an item is seen wherever it waits; and
the dead zone's marker box, which glows in the colour its zone gives it.
Usage: make_item_models.py OUT"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_projectile_models import materials_text, model_text, write  # noqa: E402  (the box writer)

# name -> (half extents along x, y, z; glow colour). Health is green, armour blue, the powerups
# each their own colour, the flags their team's, a dropped weapon pale grey.
ITEMS = {
    "health_small": ((6.0, 6.0, 6.0), (0.3, 1.0, 0.4)),
    "armor_shard": ((3.0, 3.0, 5.0), (0.3, 0.6, 1.0)),
    "armor_small": ((7.0, 7.0, 7.0), (0.3, 0.6, 1.0)),
    "powerup": ((8.0, 8.0, 8.0), (1.0, 0.6, 0.15)),
    "flag_marine": ((3.0, 3.0, 20.0), (0.25, 0.45, 1.0)),
    "flag_vornak": ((3.0, 3.0, 20.0), (1.0, 0.25, 0.2)),
    "flag_neutral": ((3.0, 3.0, 20.0), (0.95, 0.95, 0.95)),
    # The pole a carrier's team flag rides on, a thin grey rod a little taller than the flag.
    "flag_pole": ((0.75, 0.75, 24.0), (0.6, 0.6, 0.6)),
    "weapon": ((14.0, 3.0, 4.0), (0.8, 0.8, 0.7)),
    # The dead zone's artefact, violet, larger than the other powerups so it is seen from afar.
    "deadzone": ((10.0, 10.0, 10.0), (0.75, 0.3, 1.0)),
}

# The markers a dead zone colours with its holder's colour: the material takes the entity's
# colour (shader parms 0-2), white until a team holds the zone.
MARKERS = {
    "deadzone_marker": ((6.0, 6.0, 6.0), None),
}


def marker_materials_text(folder, table):
    out = []
    for name in table:
        out += ["%s/%s" % (folder, name), "{", "\tnoShadows", "\t{", "\t\tmap\t_white",
                "\t\tred\tparm0", "\t\tgreen\tparm1", "\t\tblue\tparm2", "\t}", "}", ""]
    return "\n".join(out)

# The boxes float a little above the floor the item's origin sits on.
FLOAT = 4.0


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, (half, _) in ITEMS.items():
        write(sys.argv[1], "models/items/%s.ase" % name, model_text(name, half, "models/items", half[2] + FLOAT))
    head = ["// The items' models glow by themselves, each in its own colour: no light is needed to see",
            "// them. Made by make_item_models.py."]
    for name, (half, _) in MARKERS.items():
        write(sys.argv[1], "models/items/%s.ase" % name, model_text(name, half, "models/items", 0.0))
    write(sys.argv[1], "materials/items.mtr", materials_text(head, "models/items", ITEMS) + "\n" +
          marker_materials_text("models/items", MARKERS))


if __name__ == "__main__":
    main()
