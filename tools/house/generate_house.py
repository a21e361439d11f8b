#!/usr/bin/python3
"""Writes the house tour's assets from the plan below:

    assets/scenes/InterieurHouse01OptimizedFinal.json   the interior added to the main scene:
                  rooms (floor, walls with their openings, ceiling at 2.93 m), doors (trigger
                  doors that open as the user walks through, a door opened by a tap), light
                  switches with their light groups and bulbs, hotspot icons, furniture, the fan,
                  the music player, day and night, all on layer 11 (House)
    assets/ui/HouseViewpoints.json   the viewpoint nodes of the exterior tour (Vue00 outside,
                  then one a room), instanced by the main scene under its navigation rigs
    assets/Materials/House/*.mat.json   walls, floors, ceiling, doors, switches, bulbs lit and
                  unlit, hotspots, furniture
    assets/Materials/Sky/*.mat.json     the sky materials: Panorama (the panorama viewer's),
                  Ciel and Mountain (the 3D view's two sky backgrounds)
    assets/Pano360/Pano1..5.png         the five places of the panorama viewer, equirectangular
    assets/Textures/Sky/Ciel.png, Mountain.png   the two sky backgrounds, equirectangular
    assets/Textures/Carte/Carte.png, CarteZoom1..5.png   the viewer's map and its five zooms
    assets/Textures/Icones/*.png        the house overlay's round buttons: back, viewpoint, menu,
                  close, music, stop
    assets/Sound/*.wav, assets/Music/*.wav   door, switch and ambient clips, synthesised by SoX

    tools/house/generate_house.py            write them
    tools/house/generate_house.py --check    exit 1 when a committed file differs

Images come from fixed formulas and a seeded generator; sounds from SoX in its repeatable mode
(-R), so running it again gives the same bytes.
"""

import argparse
import math
import pathlib
import shutil
import subprocess
import sys
import tempfile

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools"))
from generated_files import compact_json, sync  # noqa: E402
from png_files import png_bytes  # noqa: E402
from seeded_random import XorShift32  # noqa: E402

ASSETS = REPO / "assets"
HOUSE_LAYER = 11
CEILING = 2.93
DOOR_HEIGHT = 2.1
DOOR_WIDTH = 0.9
WALL = 0.1

# ---------------------------------------------------------------- the plan (metres, y up)

# Rooms: name, caption, x range, z range, floor material. The living room holds the staged
# stove at the origin, its back towards the wall at z = 1.
ROOMS = [
    ("Salon", "Séjour", (-3.5, 3.5), (-5.5, 1.0), "SolParquet"),
    ("Cuisine", "Cuisine", (3.5, 7.5), (-5.5, 1.0), "SolCarrelage"),
    ("Entree", "Entrée", (-3.5, 0.5), (-9.0, -5.5), "SolCarrelage"),
    ("Chambre", "Chambre", (0.5, 7.5), (-9.0, -5.5), "SolParquet"),
]

# Walls: axis, fixed coordinate, range along the other axis, openings (centre, width, bottom,
# top) along the wall. Openings from the floor are doorways; the others windows.
WALLS = [
    ("x", -3.5, (-9.0, 1.0), [(-2.5, 1.6, 0.9, 2.2)]),
    ("x", 7.5, (-9.0, 1.0), [(-2.5, 1.6, 0.9, 2.2), (-7.25, 1.4, 0.9, 2.2)]),
    ("z", 1.0, (-3.5, 7.5), [(5.5, 1.4, 1.0, 2.2)]),
    ("z", -9.0, (-3.5, 7.5), [(-1.5, DOOR_WIDTH, 0, DOOR_HEIGHT), (4.0, 1.8, 0.9, 2.2)]),
    ("x", 3.5, (-5.5, 1.0), [(-4.3, DOOR_WIDTH, 0, DOOR_HEIGHT)]),
    ("z", -5.5, (-3.5, 7.5), [(-1.5, DOOR_WIDTH, 0, DOOR_HEIGHT), (5.5, 1.2, 0, DOOR_HEIGHT)]),
    ("x", 0.5, (-9.0, -5.5), [(-7.25, DOOR_WIDTH, 0, DOOR_HEIGHT)]),
]

# Doors: name, wall axis, position of the doorway's centre (x, z), kind ("trigger" opens as the
# user walks through, "tap" on a tap), the room whose switch sits beside it.
DOORS = [
    ("PorteEntree", "z", (-1.5, -9.0), "trigger"),
    ("PorteSalon", "z", (-1.5, -5.5), "trigger"),
    ("PorteCuisine", "x", (3.5, -4.3), "trigger"),
    ("PorteChambre", "x", (0.5, -7.25), "tap"),
]

# Light switches: room, switch position on a wall (x, y, z) and the way it faces (yaw), the
# room's lights (x, z) under the ceiling.
SWITCHES = [
    ("Salon", (-2.2, 1.1, -5.44), 180, [(-1.5, -2.5), (1.5, -2.5)]),
    ("Cuisine", (3.56, 1.1, -3.6), 90, [(5.5, -2.25)]),
    ("Entree", (-0.6, 1.1, -8.94), 180, [(-1.5, -7.25)]),
    ("Chambre", (0.56, 1.1, -6.6), 90, [(4.0, -7.25)]),
]

# Hotspot icons: name, position, caption.
HOTSPOTS = [
    ("HotspotPoele", (0.0, 1.9, 0.2), "Le poêle"),
    ("HotspotCuisine", (5.5, 1.5, 0.4), "Cuisine ouverte"),
    ("HotspotChambre", (4.0, 1.4, -8.6), "Chambre"),
]

# Furniture: name, material, centre (x, y, z), size.
FURNITURE = [
    ("Canape", "Tissu", (0.0, 0.4, -3.6), (2.2, 0.8, 0.9)),
    ("TableBasse", "Bois", (0.0, 0.22, -2.3), (1.1, 0.44, 0.6)),
    ("Tapis", "Tapis", (0.0, 0.005, -2.4), (3.0, 0.01, 2.2)),
    ("Bibliotheque", "Bois", (-3.25, 1.0, -1.0), (0.4, 2.0, 1.6)),
    ("Buffet", "Laque", (2.6, 0.45, 0.75), (1.4, 0.9, 0.45)),
    ("PlanDeTravail", "Laque", (5.5, 0.45, 0.7), (3.6, 0.9, 0.6)),
    ("Ilot", "Bois", (5.5, 0.45, -2.2), (1.6, 0.9, 0.8)),
    ("Lit", "Tissu", (4.0, 0.3, -8.0), (1.6, 0.6, 2.0)),
    ("TeteDeLit", "Bois", (4.0, 0.6, -8.95), (1.7, 1.2, 0.06)),
    ("Commode", "Laque", (7.2, 0.45, -6.2), (0.5, 0.9, 1.2)),
    ("Console", "Bois", (-3.2, 0.4, -7.25), (0.4, 0.8, 1.2)),
]

# The exterior tour's viewpoints: name, position, Euler rotation (x, y, z).
VIEWPOINTS = [
    ("Vue00", (2.0, 5.5, -27.0), (9, 0, 0)),
    ("Vue01", (0.0, 1.6, -4.0), (0, 0, 0)),
    ("Vue02", (5.5, 1.6, -4.6), (5, 0, 0)),
    ("Vue03", (-1.5, 1.6, -8.4), (0, 0, 0)),
    ("Vue04", (4.0, 1.6, -6.2), (20, 180, 0)),
]

MATERIALS = {
    "Mur": {"shader": "Standard", "color": "#EFEBE4", "floats": {"_Metallic": 0.0, "_Glossiness": 0.05}},
    "MurCuisine": {"shader": "Standard", "color": "#DCE6E0", "floats": {"_Metallic": 0.0, "_Glossiness": 0.1}},
    "Facade": {"shader": "Standard", "color": "#C9BBA6", "floats": {"_Metallic": 0.0, "_Glossiness": 0.02}},
    "Plafond": {"shader": "Standard", "color": "#F7F6F2", "floats": {"_Metallic": 0.0, "_Glossiness": 0.0}},
    "SolParquet": {"shader": "Standard", "color": "#FFFFFF", "floats": {"_Metallic": 0.0, "_Glossiness": 0.3},
                   "textures": {"_MainTex": "Textures/Parquet"}, "tiling": {"_MainTex": [0.5, 0.5]}},
    "SolCarrelage": {"shader": "Standard", "color": "#B9B2A8", "floats": {"_Metallic": 0.0, "_Glossiness": 0.4}},
    "Porte": {"shader": "Standard", "color": "#8A6A4B", "floats": {"_Metallic": 0.0, "_Glossiness": 0.35}},
    "Interrupteur": {"shader": "Standard", "color": "#FFFFFF", "floats": {"_Metallic": 0.0, "_Glossiness": 0.6}},
    "AmpouleOn": {"shader": "Unlit/Color", "color": "#FFF2C4"},
    "AmpouleOff": {"shader": "Standard", "color": "#8C8C88", "floats": {"_Metallic": 0.0, "_Glossiness": 0.7}},
    "Hotspot": {"shader": "Unlit/Transparent", "color": "#E2562BFF"},
    "HotspotFond": {"shader": "Unlit/Transparent", "color": "#FFFFFF00"},
    "Tissu": {"shader": "Standard", "color": "#5E6B7A", "floats": {"_Metallic": 0.0, "_Glossiness": 0.05}},
    "Bois": {"shader": "Standard", "color": "#A07850", "floats": {"_Metallic": 0.0, "_Glossiness": 0.3}},
    "Laque": {"shader": "Standard", "color": "#F2F2EE", "floats": {"_Metallic": 0.0, "_Glossiness": 0.7}},
    "Tapis": {"shader": "Standard", "color": "#C2A98B", "floats": {"_Metallic": 0.0, "_Glossiness": 0.0}},
    "Metal": {"shader": "Standard", "color": "#303236", "floats": {"_Metallic": 0.8, "_Glossiness": 0.6}},
    "Jardin": {"shader": "Standard", "color": "#6F8F4E", "floats": {"_Metallic": 0.0, "_Glossiness": 0.05}},
}

# The panorama viewer's places: file, scene kind, seed.
PLACES = [
    ("Pano1", "cinema", 11),
    ("Pano2", "cinema", 12),
    ("Pano3", "jeux", 13),
    ("Pano4", "avenue", 14),
    ("Pano5", "avenue", 15),
]
PANO_W, PANO_H = 1024, 512

# Sounds: path, sample rate, SoX synth arguments (after "synth").
SOUNDS = [
    ("Sound/DoorOpen", 22050, ["synth", "0.7", "brownnoise", "band", "350", "250", "fade", "0.02", "0.7", "0.4",
                               ":", "synth", "0.25", "sine", "180-120", "fade", "0", "0.25", "0.2"]),
    ("Sound/DoorClose", 22050, ["synth", "0.35", "brownnoise", "lowpass", "250", "fade", "0", "0.35", "0.3"]),
    ("Sound/lightOn", 22050, ["synth", "0.06", "square", "2200", "fade", "0", "0.06", "0.05", "vol", "0.4"]),
    ("Sound/lightOff", 22050, ["synth", "0.06", "square", "1600", "fade", "0", "0.06", "0.05", "vol", "0.4"]),
    ("Music/CrowdAmbient", 11025, ["synth", "4", "pinknoise", "band", "700", "500", "tremolo", "0.7", "40",
                                   "vol", "0.4"]),
    ("Music/CrowdAmbient02", 11025, ["synth", "4", "brownnoise", "band", "500", "400", "tremolo", "0.4", "30",
                                     "vol", "0.5"]),
    ("Music/demo_Crystal_Fall_30sec", 22050,
     [w for note, length in [("E5", 0.4), ("C5", 0.4), ("G4", 0.4), ("C5", 0.4), ("E5", 0.4), ("G5", 0.8),
                             ("F5", 0.4), ("D5", 0.4), ("B4", 0.4), ("D5", 0.4), ("F5", 0.4), ("A5", 0.8)]
      for w in [":", "synth", str(length), "pluck", note, "fade", "0", str(length), str(length * 0.8)]][1:]),
]


def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def byte(x):
    return int(round(clamp(x) * 255))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def r3(v):
    return [round(x, 4) + 0.0 for x in v]


# ---------------------------------------------------------------- scene nodes

def renderer(material, cast=True):
    return {"type": "MeshRenderer", "fields": {"mesh": "cube", "sharedMaterials": [{"asset": f"Materials/House/{material}"}],
                                               "castShadows": cast}}


def box(name, material, centre, size, cast=True, extra=None):
    node = {"name": name, "layer": HOUSE_LAYER, "position": r3(centre), "scale": r3(size),
            "components": [renderer(material, cast)] + (extra or [])}
    return node


def wall_nodes(index, axis, fixed, span, openings, material):
    """Segments of a wall between its openings, with the parts above and below each opening."""
    nodes = []
    lo, hi = span
    cuts = sorted(openings)
    at = lo
    part = 0

    def piece(a, b, y0, y1):
        nonlocal part
        if b - a < 1e-6 or y1 - y0 < 1e-6:
            return
        mid, length = (a + b) / 2, b - a
        if axis == "x":
            centre, size = (fixed, (y0 + y1) / 2, mid), (WALL, y1 - y0, length)
        else:
            centre, size = (mid, (y0 + y1) / 2, fixed), (length, y1 - y0, WALL)
        nodes.append(box(f"Mur{index:02d}_{part:02d}", material, centre, size))
        part += 1

    for centre, width, bottom, top in cuts:
        a, b = centre - width / 2, centre + width / 2
        piece(at, a, 0, CEILING)
        piece(a, b, 0, bottom)
        piece(a, b, top, CEILING)
        at = b
    piece(at, hi, 0, CEILING)
    return nodes


def door_node(name, axis, centre, kind):
    x, z = centre
    yaw = 90 if axis == "x" else 0
    states = [{"name": "closeDoor", "length": 1.0}, {"name": "openDoor", "length": 1.0}]
    leaf = box("Battant", "Porte", (0, DOOR_HEIGHT / 2 - 0.02, 0), (DOOR_WIDTH - 0.06, DOOR_HEIGHT - 0.05, 0.04))
    children = [leaf]
    if kind == "trigger":
        children.append({"name": "ZoneTrigger", "layer": 2, "position": [0, 1.0, 0], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": True, "size": [DOOR_WIDTH + 0.3, 2.0, 1.6]}},
            {"type": "TriggerDoor", "fields": {"doorAnim": {"ref": f"HouseInterior/Portes/{name}:Animator"}}}]})
    else:
        leaf["components"] += [{"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}, {"type": "OpenDoorScript"}]
    return {"name": name, "layer": HOUSE_LAYER, "position": r3((x, 0, z)), "rotation": [0, yaw, 0],
            "components": [{"type": "Animator", "fields": {"states": states, "defaultState": "closeDoor"}}],
            "children": children}


def light_group(room, lights):
    children = []
    for i, (x, z) in enumerate(lights):
        bulb = {"name": f"Ampoule{i + 1:02d}", "layer": HOUSE_LAYER, "position": r3((x, CEILING - 0.35, z)),
                "scale": [0.14, 0.14, 0.14], "components": [
                    {"type": "MeshRenderer", "fields": {"mesh": "sphere", "castShadows": False,
                                                        "sharedMaterials": [{"asset": "Materials/House/AmpouleOff"}]}},
                    {"type": "ampouleScript", "fields": {
                        "ampoule": {"ref": f"HouseInterior/Lumieres/Lumiere{room}/Ampoule{i + 1:02d}:MeshRenderer"},
                        "LightON": {"asset": "Materials/House/AmpouleOn"},
                        "LightOFF": {"asset": "Materials/House/AmpouleOff"}}}]}
        lamp = {"name": f"Lampe{i + 1:02d}", "layer": HOUSE_LAYER, "position": r3((x, CEILING - 0.5, z)),
                "components": [{"type": "Light", "fields": {"type": "point", "intensity": 0.9, "range": 5,
                                                            "color": [1.0, 0.93, 0.8, 1]}}]}
        cord = box(f"Fil{i + 1:02d}", "Metal", (x, CEILING - 0.14, z), (0.01, 0.28, 0.01), cast=False)
        children += [bulb, lamp, cord]
    return {"name": f"Lumiere{room}", "layer": HOUSE_LAYER, "active": False, "children": children}


def switch_node(room, position, yaw):
    return {"name": f"Interrupteur{room}", "layer": HOUSE_LAYER, "position": r3(position), "rotation": [0, yaw, 0],
            "scale": [0.08, 0.12, 0.02], "components": [
                renderer("Interrupteur", cast=False),
                {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}},
                {"type": "LightScriptStatic02", "fields": {"GroupLight": {"ref": f"HouseInterior/Lumieres/Lumiere{room}"}}}]}


def hotspot_node(name, position, caption):
    return {"name": name, "layer": HOUSE_LAYER, "tag": "iconChange", "position": r3(position), "scale": [0.25, 0.25, 0.25],
            "components": [
                {"type": "MeshRenderer", "fields": {"mesh": "quad", "castShadows": False,
                                                    "sharedMaterials": [{"asset": "Materials/House/Hotspot"}]}},
                {"type": "SphereCollider", "fields": {"radius": 0.5}},
                {"type": "iconeReaction", "fields": {
                    "colorIcone": [0.886, 0.337, 0.169, 0.5], "colorTypo": [1, 1, 1, 0], "fondTextColor": [1, 1, 1, 0],
                    "fondText": {"ref": f"HouseInterior/Hotspots/{name}/FondTexte:MeshRenderer"}}}],
            "children": [{"name": "FondTexte", "layer": HOUSE_LAYER, "position": [0, -0.9, 0.01], "scale": [2.4, 0.6, 1],
                          "components": [{"type": "MeshRenderer", "fields": {
                              "mesh": "quad", "castShadows": False,
                              "sharedMaterials": [{"asset": "Materials/House/HotspotFond"}]}}]}],
            "caption": caption}


def interior_scene():
    rooms = []
    for name, _, (x0, x1), (z0, z1), floor in ROOMS:
        cx, cz, sx, sz = (x0 + x1) / 2, (z0 + z1) / 2, x1 - x0, z1 - z0
        # Daylight from the windows, which the switched lamps add to.
        fill = {"name": "Jour", "layer": HOUSE_LAYER, "position": r3((cx, CEILING - 0.6, cz)), "components": [
            {"type": "Light", "fields": {"type": "point", "intensity": 0.55, "range": max(sx, sz) * 1.2,
                                         "color": [0.95, 0.97, 1.0, 1]}}]}
        rooms.append({"name": name, "layer": HOUSE_LAYER, "children": [
            box("Sol", floor, (cx, -0.025, cz), (sx, 0.05, sz), cast=False),
            box("Plafond", "Plafond", (cx, CEILING + 0.025, cz), (sx, 0.05, sz), cast=False), fill]})
    walls = []
    for i, (axis, fixed, span, openings) in enumerate(WALLS):
        outer = (axis == "x" and fixed in (-3.5, 7.5)) or (axis == "z" and fixed in (1.0, -9.0))
        material = "Mur" if not (axis == "x" and fixed == 3.5) else "MurCuisine"
        walls += wall_nodes(i, axis, fixed, span, openings, material)
        if outer:
            # The outside face, a shade of render, a hand's breadth out.
            sign = 1 if fixed > 0 or (axis == "z" and fixed == 1.0) else -1
            walls += wall_nodes(i, axis, fixed + sign * WALL, span, openings, "Facade")
    doors = [door_node(*d) for d in DOORS]
    lights = [light_group(room, pts) for room, _, _, pts in SWITCHES]
    switches = [switch_node(room, pos, yaw) for room, pos, yaw, _ in SWITCHES]
    hotspots = []
    for name, pos, caption in HOTSPOTS:
        node = hotspot_node(name, pos, caption)
        node.pop("caption")
        hotspots.append(node)
    furniture = [box(n, m, c, s) for n, m, c, s in FURNITURE]
    fan = {"name": "Ventilateur", "layer": HOUSE_LAYER, "position": [0, CEILING - 0.3, -2.4], "rotation": [90, 0, 0],
           "components": [{"type": "SphereCollider", "fields": {"radius": 0.6}},
                          {"type": "AudioSource", "fields": {"loop": True, "playOnAwake": False}},
                          {"type": "RotationHelice", "fields": {
                              "helice": {"ref": "HouseInterior/Ventilateur/Pales"},
                              "helicSound": {"ref": "HouseInterior/Ventilateur:AudioSource"}, "speed": 240}}],
           "children": [{"name": "Pales", "layer": HOUSE_LAYER, "children": [
               box("Pale01", "Bois", (0, 0, 0), (1.1, 0.12, 0.01), cast=False),
               box("Pale02", "Bois", (0, 0, 0), (0.12, 1.1, 0.01), cast=False)]}]}
    stereo = {"name": "ChaineHifi", "layer": HOUSE_LAYER, "position": [2.6, 1.02, 0.75], "scale": [0.5, 0.25, 0.3],
              "components": [renderer("Metal"), {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}},
                             {"type": "AudioSource", "fields": {"clip": {"asset": "Music/demo_Crystal_Fall_30sec"},
                                                                "playOnAwake": False}},
                             {"type": "MusicStereo", "fields": {"audioTV": {"ref": "HouseInterior/ChaineHifi:AudioSource"}}}]}
    sun = {"name": "Soleil", "rotation": [45, 30, 0], "components": [
        {"type": "Light", "fields": {"type": "directional", "intensity": 0.7}},
        {"type": "Animator", "fields": {"states": [{"name": "day", "length": 2.0}, {"name": "night", "length": 2.0}],
                                        "defaultState": "day"}}]}
    day_night = {"name": "DayNight", "components": [
        {"type": "Animator", "fields": {"states": [{"name": "day", "length": 2.0}, {"name": "night", "length": 2.0}],
                                        "defaultState": "day"}},
        {"type": "DayNight", "fields": {"animSun": {"ref": "HouseInterior/Soleil:Animator"}}}]}
    garden = box("Jardin", "Jardin", (2.0, -0.06, -4.0), (40, 0.1, 40), cast=False)
    # The renderer takes the first few point lights of the frame: the switched lamps come before
    # the rooms' daylight.
    root = {"name": "HouseInterior", "layer": HOUSE_LAYER, "children": [
        {"name": "Lumieres", "layer": HOUSE_LAYER, "children": lights},
        {"name": "Pieces", "layer": HOUSE_LAYER, "children": rooms + [garden]},
        {"name": "Murs", "layer": HOUSE_LAYER, "children": walls},
        {"name": "Portes", "layer": HOUSE_LAYER, "children": doors},
        {"name": "Interrupteurs", "layer": HOUSE_LAYER, "children": switches},
        {"name": "Hotspots", "layer": HOUSE_LAYER, "children": hotspots,
         "components": [{"type": "GroupIconTouch", "fields": {"layer": 1 << HOUSE_LAYER}}]},
        {"name": "Mobilier", "layer": HOUSE_LAYER, "children": furniture},
        fan, stereo, sun, day_night]}
    return {"objects": [root]}


def viewpoints_template():
    return {"name": "VuesMaison", "children": [
        {"name": n, "position": r3(p), "rotation": r3(r)} for n, p, r in VIEWPOINTS]}


# ---------------------------------------------------------------- panoramas

def sky_colour(elevation, sun_az, az, tint):
    """The sky at an elevation (0 horizon, 1 zenith), with a glow towards the sun."""
    zenith, horizon = tint
    c = mix(horizon, zenith, clamp(elevation) ** 0.6)
    d = abs(((az - sun_az + 0.5) % 1.0) - 0.5)
    glow = math.exp(-((d * 6) ** 2) - (elevation * 4) ** 2) * 0.35
    return tuple(clamp(c[i] + glow * (1.0, 0.85, 0.6)[i]) for i in range(3))


def skyline(rng, kind, width):
    """Per column: the height (elevation 0..1) of what stands there and its colour and pattern."""
    cols = [None] * width
    x = 0
    while x < width:
        if kind == "jeux" and rng.unit() < 0.35:
            w = int(20 + rng.unit() * 40)
            h = 0.12 + rng.unit() * 0.1
            shade = (0.22 + rng.unit() * 0.1, 0.42 + rng.unit() * 0.15, 0.2)
            for i in range(w):
                t = (i + 0.5) / w * 2 - 1
                cols[(x + i) % width] = (h * math.sqrt(max(0.0, 1 - t * t)) + 0.04, shade, "tree")
            x += w
            continue
        w = int(30 + rng.unit() * (70 if kind != "avenue" else 45))
        h = 0.12 + rng.unit() * (0.35 if kind == "cinema" else 0.28)
        base = mix((0.78, 0.72, 0.62), (rng.unit(), rng.unit(), rng.unit()), 0.3)
        for i in range(w):
            cols[(x + i) % width] = (h, base, "building")
        x += w + (int(rng.unit() * 25) if kind == "avenue" else 0)
    return cols


def panorama(kind, seed, width=PANO_W, height=PANO_H):
    rng = XorShift32(seed)
    tint = {"cinema": ((0.28, 0.46, 0.78), (0.78, 0.84, 0.9)),
            "jeux": ((0.32, 0.55, 0.86), (0.8, 0.88, 0.95)),
            "avenue": ((0.36, 0.5, 0.74), (0.86, 0.84, 0.82)),
            "ciel": ((0.22, 0.42, 0.8), (0.82, 0.9, 0.98)),
            "mountain": ((0.3, 0.48, 0.76), (0.85, 0.88, 0.92))}[kind]
    sun_az = rng.unit()
    ground = {"cinema": (0.55, 0.52, 0.5), "jeux": (0.42, 0.56, 0.3), "avenue": (0.38, 0.38, 0.4),
              "ciel": (0.46, 0.58, 0.34), "mountain": (0.36, 0.46, 0.3)}[kind]
    if kind in ("ciel", "mountain"):
        cols = [None] * width
        if kind == "mountain":
            phases = [rng.unit() * 6.283 for _ in range(4)]
            for x in range(width):
                a = x / width * 2 * math.pi
                h = 0.16 + 0.08 * math.sin(3 * a + phases[0]) + 0.05 * math.sin(7 * a + phases[1]) + \
                    0.025 * math.sin(17 * a + phases[2]) + 0.012 * math.sin(41 * a + phases[3])
                cols[x] = (h, (0.42, 0.45, 0.52), "mountain")
    else:
        cols = skyline(rng, kind, width)
    # Clouds: a few soft ellipses in the upper sky.
    clouds = [(rng.unit(), 0.15 + rng.unit() * 0.45, 0.03 + rng.unit() * 0.06, 0.015 + rng.unit() * 0.02)
              for _ in range(9)]
    rows = []
    half = height // 2
    for y in range(height):
        row = bytearray(width * 3)
        elev = (half - y - 0.5) / half  # 1 at the zenith, 0 at the horizon, -1 at the nadir
        for x in range(width):
            az = (x + 0.5) / width
            if elev < 0:
                # The ground lightens towards the horizon, as haze does.
                d = -elev
                c = mix(mix(ground, (0.7, 0.72, 0.74), 0.35), ground, clamp(d * 3))
            else:
                col = cols[x]
                if col and elev < col[0]:
                    h, base, what = col
                    c = base
                    if what == "building":
                        # Windows in rows and columns; a lit cinema sign low on the tallest.
                        wx, wy = (x * 0.9) % 14, (elev * 300) % 18
                        if 3 < wx < 10 and 5 < wy < 14 and elev > 0.02:
                            c = mix(base, (0.2, 0.26, 0.34), 0.75)
                        if kind == "cinema" and h > 0.34 and 0.05 < elev < 0.09:
                            c = (0.85, 0.15, 0.12)
                    elif what == "mountain":
                        snow = h - 0.05
                        c = (0.95, 0.96, 0.98) if elev > snow else mix(base, (0.28, 0.36, 0.28), clamp(1 - elev / h))
                    else:
                        c = mix(base, (0.1, 0.2, 0.08), clamp((elev - h + 0.05) * 8))
                else:
                    c = sky_colour(elev, sun_az, az, tint)
                    for cu, cv, rw, rh in clouds:
                        du = ((az - cu + 0.5) % 1.0) - 0.5
                        k = (du / rw) ** 2 + ((elev - cv) / rh) ** 2
                        if k < 1:
                            c = mix(c, (0.97, 0.97, 0.98), 0.75 * (1 - k))
            at = x * 3
            row[at:at + 3] = bytes((byte(c[0]), byte(c[1]), byte(c[2])))
        rows.append(row)
    return png_bytes(width, height, 3, rows)


# ---------------------------------------------------------------- map

MAP_POINTS = [(0.3, 0.35), (0.42, 0.3), (0.62, 0.45), (0.55, 0.7), (0.3, 0.68)]


def map_image(size, centre=None, zoom=1.0):
    rows = []
    for y in range(size):
        row = bytearray(size * 4)
        for x in range(size):
            u, v = (x + 0.5) / size, (y + 0.5) / size
            if centre:
                u, v = centre[0] + (u - 0.5) / zoom, centre[1] + (v - 0.5) / zoom
            c = (0.93, 0.92, 0.88)
            # Blocks between streets, a park, the river.
            if (u * 8) % 1 < 0.12 or (v * 8 + 0.3 * u) % 1 < 0.12:
                c = (1.0, 1.0, 1.0)
            elif 0.55 < u < 0.75 and 0.55 < v < 0.8:
                c = (0.72, 0.84, 0.62)
            if abs(v - 0.15 - 0.08 * math.sin(u * 7)) < 0.035:
                c = (0.62, 0.78, 0.9)
            for px, py in MAP_POINTS:
                if (u - px) ** 2 + (v - py) ** 2 < (0.012 / (zoom ** 0.3)) ** 2:
                    c = (0.25, 0.25, 0.28)
            at = x * 4
            row[at:at + 4] = bytes((byte(c[0]), byte(c[1]), byte(c[2]), 255))
        rows.append(row)
    return png_bytes(size, size, 4, rows)


# ---------------------------------------------------------------- icons

ICON = 96


def icon(shape):
    """A round white button with a dark glyph, antialiased by supersampling."""
    rows = []
    n = 3
    for y in range(ICON):
        row = bytearray(ICON * 4)
        for x in range(ICON):
            disc = glyph = 0
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n) / ICON * 2 - 1
                    v = 1 - (y + (sy + 0.5) / n) / ICON * 2
                    if u * u + v * v <= 0.92:
                        disc += 1
                        glyph += 1 if shape(u, v) else 0
            a = disc / (n * n)
            g = glyph / max(disc, 1)
            c = mix((0.97, 0.97, 0.96), (0.16, 0.17, 0.2), g)
            at = x * 4
            row[at:at + 4] = bytes((byte(c[0]), byte(c[1]), byte(c[2]), byte(a * 0.95)))
        rows.append(row)
    return png_bytes(ICON, ICON, 4, rows)


def seg(u, v, a, b, w):
    """Within w of the segment a-b."""
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = clamp(((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy))
    return (u - ax - t * dx) ** 2 + (v - ay - t * dy) ** 2 <= w * w


ICONS = {
    "Retour": lambda u, v: seg(u, v, (-0.35, 0), (0.4, 0), 0.07) or seg(u, v, (-0.35, 0), (0.0, 0.35), 0.07) or
    seg(u, v, (-0.35, 0), (0.0, -0.35), 0.07),
    "PointDeVue": lambda u, v: (abs(u) <= 0.55 and (u / 0.55) ** 2 + (v / 0.3) ** 2 <= 1 and
                                not (u / 0.45) ** 2 + (v / 0.2) ** 2 <= 1) or u * u + v * v <= 0.02,
    "Burger": lambda u, v: abs(u) <= 0.42 and any(abs(v - y) <= 0.06 for y in (-0.25, 0, 0.25)),
    "Fermer": lambda u, v: seg(u, v, (-0.3, -0.3), (0.3, 0.3), 0.07) or seg(u, v, (-0.3, 0.3), (0.3, -0.3), 0.07),
    "Musique": lambda u, v: ((u + 0.12) ** 2 / 0.03 + (v + 0.3) ** 2 / 0.015 <= 1) or
    seg(u, v, (0.03, -0.28), (0.03, 0.42), 0.05) or seg(u, v, (0.03, 0.42), (0.3, 0.22), 0.05),
    "Stop": lambda u, v: abs(u) <= 0.27 and abs(v) <= 0.27,
}


# ---------------------------------------------------------------- sounds

def sounds():
    sox = shutil.which("sox")
    if not sox:
        print("generate_house: SoX is missing (tools/install-deps.sh installs it)", file=sys.stderr)
        sys.exit(2)
    out = {}
    with tempfile.TemporaryDirectory() as tmp:
        for path, rate, args in SOUNDS:
            f = pathlib.Path(tmp) / (path.replace("/", "_") + ".wav")
            subprocess.run([sox, "-R", "-n", "-r", str(rate), "-c", "1", "-b", "16", str(f)] + args, check=True)
            out[ASSETS / (path + ".wav")] = f.read_bytes()
    return out


def material_file(properties):
    return compact_json(properties)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="report stale files instead of writing them")
    args = parser.parse_args()

    files = {
        ASSETS / "scenes" / "InterieurHouse01OptimizedFinal.json": compact_json(interior_scene()),
        ASSETS / "ui" / "HouseViewpoints.json": compact_json(viewpoints_template()),
    }
    for name, properties in MATERIALS.items():
        files[ASSETS / "Materials" / "House" / f"{name}.mat.json"] = material_file(properties)
    sky = {"shader": "Skybox/Panoramic", "color": "#FFFFFF", "floats": {"_Rotation": 0.0, "_Exposure": 1.0}}
    files[ASSETS / "Materials" / "Sky" / "Panorama.mat.json"] = material_file({**sky, "textures": {"_Tex": "Pano360/Pano1"}})
    files[ASSETS / "Materials" / "Sky" / "Ciel.mat.json"] = material_file({**sky, "textures": {"_Tex": "Textures/Sky/Ciel"}})
    files[ASSETS / "Materials" / "Sky" / "Mountain.mat.json"] = material_file(
        {**sky, "textures": {"_Tex": "Textures/Sky/Mountain"}})
    for name, kind, seed in PLACES:
        files[ASSETS / "Pano360" / f"{name}.png"] = panorama(kind, seed)
    files[ASSETS / "Textures" / "Sky" / "Ciel.png"] = panorama("ciel", 21)
    files[ASSETS / "Textures" / "Sky" / "Mountain.png"] = panorama("mountain", 22)
    files[ASSETS / "Textures" / "Carte" / "Carte.png"] = map_image(256)
    for i, p in enumerate(MAP_POINTS):
        files[ASSETS / "Textures" / "Carte" / f"CarteZoom{i + 1}.png"] = map_image(128, p, 4.0)
    for name, shape in ICONS.items():
        files[ASSETS / "Textures" / "Icones" / f"{name}.png"] = icon(shape)
    files.update(sounds())

    owned = [ASSETS / "Materials" / "House", ASSETS / "Pano360", ASSETS / "Textures" / "Carte",
             ASSETS / "Textures" / "Icones"]
    left_over = [p for d in owned if d.is_dir() for p in d.iterdir() if p not in files]
    sys.exit(sync(files, left_over, args.check, "tools/house/generate_house.py"))


if __name__ == "__main__":
    main()
