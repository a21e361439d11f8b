#!/usr/bin/python3
"""Writes the stove model templates of the app and their meshes from the catalogue file:

    assets/models/<name>.json           the placement template of every record
                                        (its namePrefabInstallToLoad)
    assets/ModelsShowroom/<name>.json   the browser's preview of every record (its
                                        namePrefabToLoad), and "t480", the preview shown
                                        before the browser has read a record
    assets/meshes/models/<name>.glb     the meshes of a placement template's parts
    assets/meshes/common.glb            the meshes shared by every model and the scenes: the
                                        flue pipe, the flame, the floor, the shadow plane, the
                                        showroom backdrop
    assets/Materials/<name>.mat.json    the shared body material and the other materials
                                        the templates draw with
    assets/room/MurSolPlafond.json      the room around the placed stove: wall, floor and
    assets/meshes/room.glb              ceiling planes with their handles, and their meshes

    tools/models/generate_models.py            write them
    tools/models/generate_models.py --check    exit 1 when a committed file differs from
                                               what this script writes

Input: assets/catalogue/Catalogue.json (written by tools/catalogue/generate_catalogue.py).
Each record's body shape comes from its flags and its size from its "DIMENSIONS (HxLxP)"
line; see tools/models/README.md for the layout of a template. The output depends on
nothing but the catalogue file and these scripts, so running it again gives the same bytes.
"""

import argparse
import json
import math
import pathlib
import re
import sys

import glb
import shapes

REPO = pathlib.Path(__file__).resolve().parents[2]
ASSETS = REPO / "assets"

sys.path.insert(0, str(REPO / "tools"))
from generated_files import compact_json, sync  # noqa: E402
CATALOGUE = ASSETS / "catalogue" / "Catalogue.json"
MODELS = ASSETS / "models"
SHOWROOM = ASSETS / "ModelsShowroom"
MATERIALS = ASSETS / "Materials"
MESHES = ASSETS / "meshes"
MODEL_MESHES = MESHES / "models"
COMMON = "meshes/common"

GROUP_LISTS = ["catalogueModels", "catalogueModelsMirel", "catalogueModelsOvra", "catalogueModelsKesta"]

# The browser creates this preview before it has read the first record.
START_PREVIEW = "t480"

# Scene layers (assets/README.md).
LAYER_PRODUCT = 9
LAYER_SURROUND = 10
PRODUCT_MASK = 1 << LAYER_PRODUCT

# Every fixed placement scales the model root by 5; the model's own nodes are authored in
# metres under a node scaled back by 1/5, so that a placed stove has its real size.
PLACED_SCALE = 5
INNER = 1 / PLACED_SCALE

BODY = "Materials/Fonte"  # the shared body material: a colour variant is copied onto it
GLASS = "Materials/Vitre"
FIREBRICK = "Materials/Chamotte"
STEEL = "Materials/Acier"
NICKEL = "Materials/Nickel"
SCREEN = "Materials/Ecran"


def standard(colour, metallic, glossiness, **extra):
    m = {"shader": "Standard", "color": colour, "floats": {"_Metallic": metallic, "_Glossiness": glossiness}}
    m.update(extra)
    return m


MATERIAL_FILES = {
    "Fonte": standard("#1E1E1E", 0.6, 0.35),  # starts as the black finish
    "FonteNoir": standard("#1E1E1E", 0.6, 0.35),  # the finish of a model without variants
    # The door glass: a faint smoky tint, drawn over the fire box.
    "Vitre": {"shader": "Transparent/Glass", "color": "#1A120D59", "floats": {"_Metallic": 0.1, "_Glossiness": 0.95}},
    "Conduit": standard("#202020", 0.5, 0.4),
    "MurFoyer": standard("#CDBFA8", 0.0, 0.1),  # a stone beige, set off from the room's walls
    "GrilleFoyer": standard("#4A4A4A", 0.7, 0.4),
    "FlecheFoyer": standard("#FFFFFF", 0.0, 0.3),
    "FlecheMesure": standard("#FFFFFF", 0.0, 0.2),  # the dimension arrows
    # The fire box's lining, bricks of a metre's tiling.
    "Chamotte": standard("#FFFFFF", 0.0, 0.15, textures={"_MainTex": "Textures/Chamotte"}),
    "Acier": standard("#A8A8A8", 0.9, 0.6),  # handles and hinges
    "Nickel": standard("#D8D4C8", 1.0, 0.85),  # the bright trim of a variant
    "Ecran": standard("#08090A", 0.2, 0.9),  # control panels
}

SAFE_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9_-]{0,63}")
DIMENSIONS = re.compile(r"(\d+(?:\.\d+)?)\s*x\s*(\d+(?:\.\d+)?)\s*x\s*(\d+(?:\.\d+)?)\s*mm")
FLUE = re.compile(r"(\d+)\s*mm")

# Height x width x depth in metres of a record that gives no dimensions.
DEFAULT_SIZE = {
    "box_stove": (1.0, 0.5, 0.45),
    "pellet_stove": (1.05, 0.5, 0.53),
    "gas_stove": (0.9, 0.6, 0.42),
    "insert": (0.6, 0.8, 0.45),
    "fireplace": (1.4, 1.3, 0.6),
}
DEFAULT_FLUE = {"box_stove": 0.15, "pellet_stove": 0.08, "gas_stove": 0.1, "insert": 0.15, "fireplace": 0.18}

# The Mirel models whose variants the placement screen steps through (the resolver shows the
# buttons of these viewers for these names): the viewer type and the variants, each a base, a
# door and the door's trim.
VARIANT_VIEWERS = {
    "740": "Mirel740Variantes",
    "740 P": "Mirel740Variantes",
    "58-3": "Mirel58Variantes",
}
VARIANTS = {
    "Mirel740Variantes": [
        ("VariantePieds", "legs", "glass", BODY),
        ("VarianteColonne", "pedestal", "bars", BODY),
        ("VarianteNickel", "legs", "glass", NICKEL),
    ],
    "Mirel58Variantes": [
        ("VariantePorteVitree", "legs", "glass", BODY),
        ("VariantePortePleine", "legs", "solid", BODY),
        ("VariantePlinthe", "plinth", "glass", BODY),
    ],
}


class CatalogueError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Records


def shape_of(rec):
    """The body shape and whether it has a fire box, from the record's flags."""
    pellet = rec.get("isPeletModel", False)
    if not rec.get("hasRaccordButton", True):
        return "fireplace", True  # the flue runs inside the chimney breast
    if rec.get("hasButtonHabillage", False):
        return "insert", not pellet
    if pellet:
        return "pellet_stove", False
    if not rec.get("hasAirButton", True):
        return "gas_stove", True  # a balanced flue: no outside-air connection
    return "box_stove", True


def line_of(rec, key):
    for line in rec.get("descriptionLines", []):
        if line and line[0] == key and len(line) > 1:
            return line[1]
    return ""


def dimensions_text(rec):
    return line_of(rec, "DIMENSIONS (HxLxP)") or rec.get("description", "")


def size_of(rec, shape, where):
    """Height, width and depth in metres."""
    m = DIMENSIONS.search(dimensions_text(rec))
    if not m:
        return DEFAULT_SIZE[shape]
    h, w, d = (float(v) / 1000 for v in m.groups())
    for what, v in (("height", h), ("width", w), ("depth", d)):
        if not 0.1 <= v <= 3.0:
            raise CatalogueError(f"{where}: {what} {v * 1000:g} mm is not a stove's")
    return h, w, d


def flue_of(rec, shape):
    """The flue collar's diameter in metres, from the record's "SORTIE CONDUIT" line."""
    m = FLUE.search(line_of(rec, "SORTIE CONDUIT"))
    if not m or not 50 <= int(m.group(1)) <= 300:
        return DEFAULT_FLUE[shape]
    return int(m.group(1)) / 1000


def asset_name(rec, key, where):
    name = rec.get(key)
    if not isinstance(name, str) or not SAFE_NAME.fullmatch(name):
        # The name becomes a file name: nothing but letters, digits, "_" and "-".
        raise CatalogueError(f"{where}: {key} {name!r} is not a plain asset name")
    return name


def read_catalogue():
    try:
        data = json.loads(CATALOGUE.read_text(encoding="utf-8"))
    except (OSError, ValueError) as e:
        raise CatalogueError(f"{CATALOGUE.relative_to(REPO)}: {e}") from e
    records = []
    for key in GROUP_LISTS:
        group = data.get(key)
        if not isinstance(group, list):
            raise CatalogueError(f"{CATALOGUE.relative_to(REPO)}: no list {key}")
        for i, rec in enumerate(group):
            where = f"{key}[{i}] ({rec.get('nameShort', '?')})"
            records.append((where, rec, key))
    return records


# ---------------------------------------------------------------------------------------------
# Nodes


def num(x):
    r = round(x, 4)
    return int(r) if r == int(r) else r


def vec(*v):
    return [num(c) for c in v]


def node(name, position=None, scale=None, rotation=None, layer=None, active=None, components=None, children=None):
    n = {"name": name}
    if layer is not None:
        n["layer"] = layer
    if active is not None:
        n["active"] = active
    if position is not None and any(position):
        n["position"] = vec(*position)
    if rotation is not None and any(rotation):
        n["rotation"] = vec(*rotation)
    if scale is not None:
        n["scale"] = vec(*scale)
    if components:
        n["components"] = components
    if children:
        n["children"] = children
    return n


def ref(path):
    return {"ref": path}


def renderer(mesh_path, mesh, materials):
    """A mesh renderer of a mesh asset, with the mesh's box as its local bounds (the renderer
    does not read the file to know it)."""
    center, size = mesh.bounds()
    return {"type": "MeshRenderer",
            "fields": {"mesh": mesh_path, "sharedMaterials": [{"asset": m} for m in materials],
                       "localBounds": {"center": vec(*center), "size": vec(*size)}}}


class MeshFile:
    """The meshes of one .glb file and the nodes that draw them."""

    def __init__(self, asset):
        self.asset = asset  # "meshes/models/<name>"
        self.meshes = []
        self.skins = []  # of the skinned meshes among them

    def mesh(self, name, slots=1):
        if any(m.name == name for m in self.meshes):
            raise ValueError(f"{self.asset}: two meshes named {name}")
        m = glb.Mesh(name, slots)
        self.meshes.append(m)
        return m

    def part(self, name, mesh, materials, position=None, layer=LAYER_PRODUCT, **extra):
        """A node drawing `mesh` (built around the node's origin) with one material a slot."""
        comp = renderer(f"{self.asset}#{mesh.name}", mesh, materials)
        return node(name, position=position, layer=layer, components=[comp], **extra)

    def data(self):
        return glb.write_glb(self.meshes, self.skins, generator="tools/models/generate_models.py")


# Parts of a fixed size that every model may use, in meshes/common.glb: made on first use,
# in the order first used.
SHARED = {}


def shared(name, build):
    """The shared mesh of that name, built by `build(primitive)` the first time."""
    if name not in SHARED:
        SHARED[name] = glb.Mesh(name)
        build(SHARED[name].slot(0))
    return SHARED[name]


def shared_part(name, mesh_name, build, materials, position=None, layer=LAYER_PRODUCT, **extra):
    mesh = COMMON_MESHES.get(mesh_name) or shared(mesh_name, build)
    return node(name, position=position, layer=layer, components=[renderer(f"{COMMON}#{mesh_name}", mesh, materials)],
                **extra)


# ---------------------------------------------------------------------------------------------
# Bodies: metres, origin on the floor under the middle of the footprint, the front towards -z.
# Each part is one node drawing one mesh of the model's file, built around the node's origin;
# the body and the fire box are one mesh with two slots (the body's material, the lining).

DOOR = 0.025  # door frame thickness
ROUND = 0.025  # the body's rounded edges


class Style:
    """What a record's shape leaves open: the base, the flue collar, the door."""

    def __init__(self, base=None, collar="round", door="glass", trim=BODY, flue=0.15, wide_glass=False):
        self.base, self.collar, self.door, self.trim, self.flue, self.wide_glass = (
            base, collar, door, trim, flue, wide_glass)


def body(f, name, y0, y1, w, d, holes, radius=ROUND, z=0.0):
    """The body between two heights, with fire boxes (x0, x1, y_bottom, y_top, depth) behind
    holes in its front."""
    m = f.mesh(name, 2)
    cy = (y0 + y1) / 2
    cuts = [(x0, x1, ya - cy, yb - cy, depth, False) for x0, x1, ya, yb, depth in holes]
    shapes.rounded_box(m.slot(0), (0, 0, 0), (w, y1 - y0, d), radius, 2, openings=cuts, cavity=m.slot(1))
    return f.part(name, m, [BODY, FIREBRICK], position=(0, cy, z))


def plate(f, name, center, size, radius=0.012, material=BODY):
    m = f.mesh(name)
    shapes.rounded_box(m.slot(0), (0, 0, 0), size, radius, 1)
    return f.part(name, m, [material], position=center)


def base(f, name, kind, w, d, height, square=False):
    """What the body stands on: a plinth, four legs, a pedestal or small feet."""
    if kind in ("legs", "feet"):
        inset = 0.06 if kind == "legs" else 0.05
        if kind == "feet":
            mesh, build = "PiedPetit", lambda p: shapes.frustum(p, (0, 0, 0), 0.013, 0.018, height, segments=10)
        elif square:
            mesh, build = "PiedCarre", lambda p: shapes.tapered_block(p, (-0.015, 0.015, -0.015, 0.015),
                                                                     (-0.022, 0.022, -0.022, 0.022), 0.0, height)
        else:
            mesh, build = "Pied", lambda p: shapes.frustum(p, (0, 0, 0), 0.015, 0.022, height, segments=10)
        legs = []
        for i, (sx, sz) in enumerate(((-1, -1), (1, -1), (1, 1), (-1, 1))):
            legs.append(shared_part(f"Pied{i + 1:02d}", mesh + f"{round(height * 1000):03d}", build, [BODY],
                                    position=(sx * (w / 2 - inset), 0, sz * (d / 2 - inset))))
        return node(name, layer=LAYER_PRODUCT, children=legs)
    m = f.mesh(name)
    p = m.slot(0)
    if kind == "plinth":
        shapes.rounded_box(p, (0, height / 2, 0), (w * 0.9, height, d * 0.9), 0.01, 1)
    else:  # a pedestal: a foot plate and a column
        r = min(w, d)
        shapes.frustum(p, (0, 0, 0), r * 0.38, r * 0.36, 0.02)
        shapes.frustum(p, (0, 0.02, 0), r * 0.2, r * 0.26, height - 0.02)
    return f.part(name, m, [BODY])


def collar(name, at, style, axis=(0, 1, 0)):
    """The flue collar: a round or square pipe end, or a gas stove's concentric one; shared by
    every model of that kind and size."""
    mm = round(style.flue * 1000)
    r = style.flue / 2
    if style.collar == "square":
        mesh = f"BuseCarree{mm:03d}"

        def build(p):
            shapes.square_tube(p, (0, 0, 0), style.flue + 0.012, style.flue - 0.004, 0.08)
    elif style.collar == "concentric":
        mesh = "BuseConcentrique"

        def build(p):
            shapes.tube(p, (0, 0, 0), 0.1, 0.094, 0.08, segments=20)
            shapes.tube(p, (0, 0, 0), 0.066, 0.06, 0.1, segments=20)
    elif axis[1]:
        mesh = f"BuseRonde{mm:03d}"

        def build(p):
            shapes.tube(p, (0, 0, 0), r + 0.004, r, 0.08, segments=20)
    else:
        mesh = f"BuseArriere{mm:03d}"

        def build(p):
            shapes.tube(p, (0, 0, 0), r + 0.004, r, 0.04, axis, segments=20)
    return shared_part(name, mesh, build, [BODY], position=at)


def handle_mesh(p):
    """A door handle: a bar on two standoffs, standing out of the door towards -z."""
    shapes.rod(p, (0, -0.07, -0.02), 0.008, 0.14, segments=8)
    for y in (-0.05, 0.05):
        shapes.rod(p, (0, y, 0), 0.005, 0.02, (0, 0, -1), segments=6)


def door(f, names, y_bottom, y_top, width, front, style):
    """The door on the front face (at z = front) between two heights: its frame, drilled for
    the glass, with the handle on the right; and the glass in the frame. Returns the nodes and
    the glass's (width, height)."""
    door_name, glass_name, mesh_suffix = names
    height = y_top - y_bottom
    mid = (y_bottom + y_top) / 2
    door_w = width * 0.82
    gw, gh = width * (0.72 if style.wide_glass else 0.66), height * (0.8 if style.wide_glass else 0.76)
    if style.door == "solid":  # a cast door with a small window high up
        hole = (gw * 0.5, gh * 0.4, gh * 0.22)
    else:
        hole = (gw, gh, 0.0)
    hw, hh, hy = hole
    m = f.mesh("Porte" + mesh_suffix)
    frame = m.slot(0)
    shapes.rounded_box(frame, (0, 0, 0), (door_w, height, DOOR), 0.008, 1,
                       openings=[(-hw / 2, hw / 2, hy - hh / 2, hy + hh / 2, DOOR, True)])
    if style.door == "bars":  # glazing bars across the glass
        for x in (-hw / 6, hw / 6):
            shapes.rod(frame, (x, hy - hh / 2, 0), 0.006, hh, segments=6)
        shapes.rod(frame, (-hw / 2, hy, 0), 0.006, hw, (1, 0, 0), segments=6)
    # The handle on the right as the user faces the stove.
    handle = shared_part("Poignee", "Poignee", handle_mesh, [STEEL if style.trim == BODY else style.trim],
                         position=(door_w / 2 - 0.035, 0, -DOOR / 2))
    g = f.mesh("Vitre" + mesh_suffix)
    shapes.quad(g.slot(0), (0, hy, 0), hw, hh)
    z = front - DOOR / 2
    porte = f.part(door_name, m, [style.trim], position=(0, mid, z), children=[handle])
    return [porte, f.part(glass_name, g, [GLASS], position=(0, mid, z))], (gw, gh)


def log_mesh(p):
    """One log, 30 cm long along z, round its middle."""
    shapes.rod(p, (0, 0, -0.15), 0.04, 0.3, (0, 0, 1), segments=7)


def logs(name, y0, y1, w, z):
    """Logs stacked in the log store under the fire box, rows of them offset by half a log."""
    r = 0.04
    rows = max(1, min(3, int((y1 - y0 - 0.01) // (1.8 * r))))
    stack = []
    for row in range(rows):
        count = max(1, int((w * 0.66 - (r if row % 2 else 0)) // (2 * r)))
        for i in range(count):
            x = (i - (count - 1) / 2) * 2 * r
            stack.append(shared_part(f"Buche{len(stack) + 1:02d}", "Buche", log_mesh, ["Materials/Bois"],
                                     position=(x, y0 + r + 1.75 * r * row, z)))
    return node(name, layer=LAYER_PRODUCT, children=stack)


def box_stove(f, h, w, d, style, variants=None):
    """A wood stove on legs, a plinth or a pedestal; a tall one keeps its logs in a niche under
    the fire box. With variants, base and door are the variants' own, shown one at a time."""
    tall = h >= 1.1
    kind = style.base or ("plinth" if tall else "legs")
    base_h = 0.12 if variants or kind != "plinth" else 0.06
    fire_bottom = h - 0.62 if tall else base_h + 0.1
    fire_top = h - 0.1
    mid = (fire_bottom + fire_top) / 2
    depth = d * 0.6
    gw, gh = w * (0.72 if style.wide_glass else 0.66), (fire_top - fire_bottom) * (0.8 if style.wide_glass else 0.76)
    holes = [(-gw / 2, gw / 2, mid - gh / 2, mid + gh / 2, depth)]
    niche = None
    if tall:
        niche = (base_h + 0.06, fire_bottom - 0.08)
        holes.append((-w * 0.36, w * 0.36, niche[0], niche[1], d * 0.7))
    corps = body(f, "Corps", base_h, h - 0.03, w, d, holes)
    dessus = plate(f, "Dessus", (0, h - 0.015, 0), (w + 0.02, 0.03, d + 0.02))
    buse = collar("Buse", (0, h, d * 0.15), style)
    if variants:
        groups = []
        for i, (vname, vbase, vdoor, vtrim) in enumerate(variants):
            vstyle = Style(vbase, style.collar, vdoor, vtrim, style.flue, style.wide_glass)
            suffix = vname[len("Variante"):]
            door_nodes, _ = door(f, ("Porte", "Vitre", suffix), fire_bottom, fire_top, w, -d / 2, vstyle)
            socle = base(f, "Socle" + suffix, vbase, w, d, base_h)
            socle["name"] = "Socle"
            # The first variant shows; the viewer shows the others in its place.
            groups.append(node(vname, layer=LAYER_PRODUCT, active=None if i == 0 else False,
                               children=[socle, *door_nodes]))
        parts = [corps, dessus, buse, node("Variantes", layer=LAYER_PRODUCT, children=groups)]
    else:
        door_nodes, _ = door(f, ("Porte", "Vitre", ""), fire_bottom, fire_top, w, -d / 2, style)
        parts = [base(f, "Socle", kind, w, d, base_h, square=style.collar == "square"), corps, dessus, buse,
                 *door_nodes]
    if niche:
        parts.append(logs("Bucher", niche[0], niche[1], w, -d / 2 + d * 0.35))
    fire = (0, mid - gh / 2, -d / 2 + depth / 2)
    return parts, fire, (fire_bottom, w * 0.82, fire_top - fire_bottom)


def pellet_stove(f, h, w, d, style):
    """A tall pellet stove: the hopper under its lid on top, a control panel, a small window,
    the flue at the back, small feet."""
    feet, hopper, lid = 0.02, 0.03, 0.025
    top = h - hopper - lid
    window_bottom, window_top = h * 0.42, h * 0.72
    mid = (window_bottom + window_top) / 2
    gw, gh = w * 0.8 * 0.66, (window_top - window_bottom) * 0.76
    corps = body(f, "Corps", feet, top, w, d, [(-gw / 2, gw / 2, mid - gh / 2, mid + gh / 2, d * 0.4)])
    tremie = plate(f, "Tremie", (0, top + hopper / 2, d * 0.1), (w * 0.8, hopper, d * 0.64), 0.008)
    m = f.mesh("Couvercle", 2)
    shapes.rounded_box(m.slot(0), (0, 0, 0), (w * 0.82, lid, d * 0.66), 0.01, 1)
    shapes.rod(m.slot(1), (-w * 0.3, 0, d * 0.33), 0.007, w * 0.6, (1, 0, 0), segments=8)  # the hinge
    couvercle = f.part("Couvercle", m, [BODY, STEEL], position=(0, h - lid / 2, d * 0.1))
    panneau = plate(f, "Panneau", (w * 0.25, top - 0.06, -d / 2 - 0.005), (w * 0.3, 0.05, 0.01), 0.003, SCREEN)
    buse = collar("Buse", (0, 0.3, d / 2), style, axis=(0, 0, 1))
    door_nodes, _ = door(f, ("Porte", "Vitre", ""), window_bottom, window_top, w * 0.8, -d / 2, style)
    parts = [base(f, "Socle", "feet", w, d, feet), corps, tremie, couvercle, panneau, buse, *door_nodes]
    return parts, None, (window_bottom, w * 0.66, window_top - window_bottom)


def gas_stove(f, h, w, d, style):
    """A gas stove: a wide glass and a concentric flue on top."""
    plinth = 0.08
    fire_bottom, fire_top = 0.14, h - 0.12
    mid = (fire_bottom + fire_top) / 2
    gw, gh = w * 1.1 * 0.66, (fire_top - fire_bottom) * 0.76
    depth = d * 0.55
    corps = body(f, "Corps", plinth, h - 0.03, w, d, [(-gw / 2, gw / 2, mid - gh / 2, mid + gh / 2, depth)])
    door_nodes, _ = door(f, ("Porte", "Vitre", ""), fire_bottom, fire_top, w * 1.1, -d / 2, style)
    style.collar = "concentric"
    parts = [
        base(f, "Socle", "plinth", w * 1.04, d * 1.04, plinth),
        corps,
        plate(f, "Dessus", (0, h - 0.015, 0), (w + 0.01, 0.03, d + 0.01)),
        collar("Buse", (0, h, 0), style),
        *door_nodes,
    ]
    return parts, (0, mid - gh / 2, -d / 2 + depth / 2), (fire_bottom, w * 0.9, fire_top - fire_bottom)


def insert_body(f, h, w, d, y0):
    """An insert at its installation height: the casing and its fire box behind the front
    frame, drilled for the glass."""
    mid = y0 + h / 2
    gw, gh = w * 0.8, h * 0.7
    casing_d = d - 0.04
    depth = casing_d * 0.7
    caisson = body(f, "Caisson", y0 + h * 0.03, y0 + h * 0.97, w * 0.92, casing_d,
                   [(-gw / 2, gw / 2, mid - gh / 2, mid + gh / 2, depth)], radius=0.01, z=0.02)
    m = f.mesh("Facade")
    shapes.rounded_box(m.slot(0), (0, 0, 0), (w, h, 0.04), 0.01, 1,
                       openings=[(-gw / 2, gw / 2, -gh / 2, gh / 2, 0.04, True)])
    facade = f.part("Facade", m, [BODY], position=(0, mid, -d / 2 + 0.02))
    g = f.mesh("Vitre")
    shapes.quad(g.slot(0), (0, 0, 0), gw, gh)
    vitre = f.part("Vitre", g, [GLASS], position=(0, mid, -d / 2 + 0.02))
    casing_front = 0.02 - casing_d / 2
    return [caisson, facade, vitre], (0, mid - gh / 2, casing_front + depth / 2), (y0, w, h)


def fireplace_body(f, h, w, d):
    """A fireplace: hearth, fire box with its glass, lintel and a hood narrowing up to its full
    height."""
    hearth = 0.3
    box_top = hearth + min(0.6, h * 0.42)
    box_h = box_top - hearth
    mid = (hearth + box_top) / 2
    gw, gh = w * 0.74, box_h * 0.9
    box_d = d * 0.8
    depth = box_d * 0.7
    foyer = body(f, "Foyer", hearth, box_top, w * 0.78, box_d, [(-gw / 2, gw / 2, mid - gh / 2, mid + gh / 2, depth)],
                 radius=0.01, z=0.05)
    front = 0.05 - box_d / 2
    g = f.mesh("Vitre")
    shapes.quad(g.slot(0), (0, 0, 0), gw, gh)
    m = f.mesh("Hotte")
    shapes.tapered_block(m.slot(0), (-w * 0.4, w * 0.4, 0.05 - d * 0.35, 0.05 + d * 0.35),
                         (-w * 0.28, w * 0.28, 0.05 - d * 0.25, 0.05 + d * 0.35), box_top + 0.1, h)
    parts = [
        plate(f, "Sole", (0, hearth / 2, 0), (w, hearth, d), 0.02),
        foyer,
        f.part("Vitre", g, [GLASS], position=(0, mid, front - 0.003)),
        plate(f, "Linteau", (0, box_top + 0.05, 0), (w, 0.1, d), 0.015),
        f.part("Hotte", m, [BODY]),
    ]
    return parts, (0, mid - gh / 2, front + depth / 2), (hearth, w * 0.78, box_h)


# The surround ("WallFoyer"): in its own metres, x along the wall, y up, +z from the wall
# towards the room. The node is turned half a turn so that +z is the model's front (-z).

BENCH_LENGTH, BENCH_WIDTH, BENCH_HEIGHT = 1.0, 0.4, 0.4
HANDLE = 0.12  # handle size
HANDLE_OFFSET = 0.2  # a depth or width handle stands this far in front of its face
# Where the surround's length is measured from on a model with only the left end handle: the
# length setter puts that handle at length - 0.27 m, so the right end stays at -0.27 m.
LEFT_ONLY_RIGHT_END = -0.27
DEFAULT_CEILING = 2.5  # m, the ceiling panel's height before anything is typed
FLUE_OFFSET = 0.02  # m, how far below the ceiling a flue pipe stops
SURROUND_MASK = 1 << LAYER_SURROUND
EPS = 1e-6


def handle(name, position, active=False):
    mr = {"type": "MeshRenderer", "fields": {"mesh": "sphere", "sharedMaterials": [{"asset": "Materials/FlecheFoyer"}]}}
    col = {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}
    touch = {"type": "FlecheTouch", "fields": {"colorWhite": [1, 1, 1, 1]}}  # its own renderer
    return node(name, position=position, scale=(HANDLE, HANDLE, HANDLE), layer=LAYER_SURROUND, active=active,
                components=[mr, col, touch])


def points(prefix, positions):
    return [node(f"{prefix}{i + 1:02d}", position=p, layer=LAYER_SURROUND) for i, p in enumerate(positions)]


def grille(name, size=(0.3, 0.1), rotation=None):
    """A grille: a quad facing its node's -z."""
    mr = {"type": "MeshRenderer", "fields": {"mesh": "quad", "sharedMaterials": [{"asset": "Materials/GrilleFoyer"}]}}
    return node(name, scale=(size[0], size[1], 1), rotation=rotation, layer=LAYER_SURROUND, components=[mr])


def pivot(name, position=None, children=None, components=None):
    """A grille pivot, turned as the grille rules turn it when the surround is deep."""
    return node(name, position=position, rotation=(0, 90, 0), layer=LAYER_SURROUND, children=children,
                components=components)


def frame(f, name, opening, z):
    """The insert's frame round the opening, of the body's material: a flat frame whose hole
    is the opening."""
    bottom, width, height = opening
    bar = 0.04
    m = f.mesh("Cadre")
    shapes.rounded_box(m.slot(0), (0, 0, 0), (width + 2 * bar, height + 2 * bar, 0.02), 0.006, 1,
                       openings=[(-width / 2, width / 2, -height / 2, height / 2, 0.02, True)])
    return node(name, position=(0, bottom, z), layer=LAYER_SURROUND, children=[
        f.part("Cadre", m, [BODY], position=(0, height / 2, 0), layer=LAYER_SURROUND),
    ])


def label(name, position, text=""):
    """A measurement's text beside its dimension line."""
    return node(name, position=position, layer=LAYER_SURROUND, components=[
        {"type": "Text", "fields": {"text": text, "fontSize": 24, "alignment": "middleCenter", "raycastTarget": False}}])


def line(name):
    return node(name, layer=LAYER_SURROUND, components=[{"type": "LineRenderer", "fields": {"width": 2}}])


class Skinning:
    """Vertices that follow rigidly moved groups of control points, each along its own axis.

    A vertex carried by several groups (the top left front corner follows the left end, the
    top and the front) must move by the sum of their moves, which a blend of bone matrices
    whose weights sum to one cannot give. Each group is therefore bound through joints whose
    inverse bind matrix is the usual translation times a factor c (homogeneous w included):
    with k groups, each joint with weight 1/(k+1) and c = k+1 contributes the point moved by
    its group, and one joint on the frame that never moves, with c = -(k-1)(k+1), takes back
    the k-1 extra copies of the rest position. The matrices sum to the frame's matrix plus each
    group's translation, with w = 1. Joint i of the mesh is bone i of its renderer."""

    def __init__(self, still, still_at=(0, 0, 0)):
        self.joints = []  # (bone path, position in the mesh's space, c)
        self.index = {}
        self.still = (still, still_at)

    def joint(self, bone, at, c):
        key = (bone, c)
        if key not in self.index:
            self.index[key] = len(self.joints)
            self.joints.append((bone, at, c))
        return self.index[key]

    def weights(self, groups):
        """The joints and weights of a vertex carried by the groups (bone path, position)."""
        k = len(groups)
        if k == 0:
            return [(self.joint(*self.still, 1), 1.0)]
        if k == 1:
            return [(self.joint(*groups[0], 1), 1.0)]
        w = 1.0 / (k + 1)
        out = [(self.joint(bone, at, k + 1), w) for bone, at in groups]
        out.append((self.joint(*self.still, -(k - 1) * (k + 1)), w))
        return out

    def skin(self, mesh, per_vertex):
        binds = []
        for _, (x, y, z), c in self.joints:
            binds.append([c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, -c * x, -c * y, -c * z, c])
        names = [f"{bone.rsplit('/', 1)[-1]}x{c}" for bone, _, c in self.joints]
        return glb.Skin(mesh, names, binds, per_vertex)

    def bones(self):
        return [ref(bone) for bone, _, _ in self.joints]


def skinned_box(f, skin, name, faces, classify):
    """A mesh of flat quads, each vertex bound to the groups `classify(position)` names."""
    m = f.mesh(name)
    p = m.slot(0)
    for corners, normal in faces:
        u = [(c[0] + c[2], c[1]) if abs(normal[0]) < 0.5 else (c[2], c[1]) for c in corners]
        p.face(corners, normal, u)
    per_vertex = [skin.weights(classify(v)) for v in p.positions]
    f.skins.append(skin.skin(m, [per_vertex]))
    return m


def skinned_node(f, name, mesh, skin, root, material="Materials/MurFoyer", active=None, enabled=None):
    center, size = mesh.bounds()
    smr = {"type": "SkinnedMeshRenderer",
           "fields": {"mesh": f"{f.asset}#{mesh.name}", "sharedMaterials": [{"asset": material}], "rootBone": ref(root),
                      "bones": skin.bones(), "localBounds": {"center": vec(*center), "size": vec(*size)}}}
    if enabled is not None:
        smr["enabled"] = enabled
    return node(name, layer=LAYER_SURROUND, active=active, components=[smr])


def rect_x(x, y0, y1, z0, z1, sign):
    return [(x, y0, z0), (x, y1, z0), (x, y1, z1), (x, y0, z1)], (sign, 0, 0)


def rect_y(y, x0, x1, z0, z1, sign):
    return [(x0, y, z0), (x1, y, z0), (x1, y, z1), (x0, y, z1)], (0, sign, 0)


def rect_z(z, x0, x1, y0, y1, sign):
    return [(x0, y0, z), (x1, y0, z), (x1, y1, z), (x0, y1, z)], (0, 0, sign)


def facade_mesh(f, ends, height, depth, hole, groups):
    """The façade wall: its front (drilled for the insert's opening), top and two ends, against
    the wall at z = 0. Vertices follow the end, top, front and opening groups they lie on."""
    x_right, x_left = ends
    faces = []
    if hole:
        hx0, hx1, hy0, hy1 = hole
        faces += [rect_z(depth, x_right, x_left, 0, hy0, 1), rect_z(depth, x_right, x_left, hy1, height, 1),
                  rect_z(depth, x_right, hx0, hy0, hy1, 1), rect_z(depth, hx1, x_left, hy0, hy1, 1),
                  # the opening's tunnel to the wall
                  rect_x(hx0, hy0, hy1, 0, depth, 1), rect_x(hx1, hy0, hy1, 0, depth, -1),
                  rect_y(hy0, hx0, hx1, 0, depth, 1), rect_y(hy1, hx0, hx1, 0, depth, -1)]
    else:
        faces.append(rect_z(depth, x_right, x_left, 0, height, 1))
    faces += [rect_y(height, x_right, x_left, 0, depth, 1), rect_x(x_left, 0, height, 0, depth, 1),
              rect_x(x_right, 0, height, 0, depth, -1)]

    def classify(v):
        x, y, z = v
        out = []
        if abs(x - x_left) < EPS:
            out.append(groups["left"])
        elif abs(x - x_right) < EPS:
            out.append(groups["right"])
        if abs(y - height) < EPS:
            out.append(groups["top"])
        elif hole and (abs(y - hole[2]) < EPS or abs(y - hole[3]) < EPS):
            out.append(groups["middle"])
        if abs(z - depth) < EPS:
            out.append(groups["front"])
        return out

    skin = Skinning("WallFoyer/ParentTransform")
    return skinned_box(f, skin, "murFoyer", faces, classify), skin


def bench_mesh(f, name, frame_path, far, groups):
    """A bench in its frame: top (z = height), front (y = -width) and outer end (x = far)."""
    sign = -1 if far < 0 else 1
    x0, x1 = sorted((0, far))
    faces = [rect_z(BENCH_HEIGHT, x0, x1, -BENCH_WIDTH, 0, 1), rect_y(-BENCH_WIDTH, x0, x1, 0, BENCH_HEIGHT, -1),
             rect_x(far, -BENCH_WIDTH, 0, 0, BENCH_HEIGHT, sign)]

    def classify(v):
        x, y, z = v
        out = []
        if abs(x - far) < EPS:
            out.append(groups["end"])
        if abs(y + BENCH_WIDTH) < EPS:
            out.append(groups["front"])
        if abs(z - BENCH_HEIGHT) < EPS:
            out.append(groups["top"])
        return out

    skin = Skinning(frame_path)
    return skinned_box(f, skin, name, faces, classify), skin


def bench(f, frame_name, side, handles, groups, grille_pivot, half, mesh_name):
    """A bench in its own frame, turned so that its local z is up and its local -y is the room:
    height along z, width along -y, length along -x (right bench) or +x (left bench). Returns
    the frame, the bench's skinned node (hidden) and the measurement pairs."""
    far = (-1 if side == "right" else 1) * BENCH_LENGTH
    top, end, width = handles
    top_group, end_group, front_group = groups
    path = f"WallFoyer/{frame_name}"
    top_pts = points(top_group, [(0, -BENCH_WIDTH / 2, BENCH_HEIGHT), (far, -BENCH_WIDTH / 2, BENCH_HEIGHT)])
    end_pts = points(end_group, [(far, 0, BENCH_HEIGHT / 2), (far, -BENCH_WIDTH, BENCH_HEIGHT / 2)])
    front_pts = points(front_group, [(0, -BENCH_WIDTH, BENCH_HEIGHT / 2), (far / 2, -BENCH_WIDTH, BENCH_HEIGHT / 2)])
    still = [node(f"{frame_name}Sol", position=(0, -BENCH_WIDTH / 2, 0), layer=LAYER_SURROUND),
             node(f"{frame_name}Mur", position=(0, 0, BENCH_HEIGHT / 2), layer=LAYER_SURROUND)]
    n = node(frame_name, position=(-half if side == "right" else half, 0, 0), rotation=(-90, 0, 0),
             layer=LAYER_SURROUND, children=[
                 handle(top, (far / 2, -BENCH_WIDTH / 2, BENCH_HEIGHT)),
                 handle(end, (far, -BENCH_WIDTH / 2, BENCH_HEIGHT / 2)),
                 handle(width, (far / 2, -BENCH_WIDTH - HANDLE_OFFSET, BENCH_HEIGHT / 2)),
                 *top_pts, *end_pts, *front_pts, *still,
                 node(grille_pivot, position=(far, -BENCH_WIDTH / 2, BENCH_HEIGHT - 0.1), layer=LAYER_SURROUND,
                      components=[{"type": "GrillePositionBanc",
                                   "fields": {"pointRefA": ref(f"{path}/{frame_name}Mur"),
                                              "pointRefB": ref(f"{path}/{front_pts[0]['name']}")}}]),
             ])
    mesh, skin = bench_mesh(f, mesh_name, path, far, {
        "top": (f"{path}/{top_pts[0]['name']}", top_pts[0]["position"]),
        "end": (f"{path}/{end_pts[0]['name']}", end_pts[0]["position"]),
        "front": (f"{path}/{front_pts[0]['name']}", front_pts[0]["position"]),
    })
    groups_refs = {
        "top": [ref(f"{path}/{p['name']}") for p in top_pts],
        "end": [ref(f"{path}/{p['name']}") for p in end_pts],
        "front": [ref(f"{path}/{p['name']}") for p in front_pts],
        "handles": [ref(f"{path}/{h}") for h in handles],
        "frame": ref(path),
        "pivot": ref(f"{path}/{grille_pivot}"),
    }
    pairs = [  # height, length, width
        (f"{path}/{frame_name}Sol", f"{path}/{top_pts[0]['name']}"),
        (f"{path}/{frame_name}Mur", f"{path}/{end_pts[0]['name']}"),
        (f"{path}/{frame_name}Mur", f"{path}/{front_pts[0]['name']}"),
    ]
    return n, mesh, skin, groups_refs, pairs


def flue_pipe(f, flue_at, top, diameter, pelet, offset_bas):
    """The flue from the stove up to the ceiling: a pipe skinned to its lower end
    (pointRaccordDown01) and its upper end, both in a frame at floor level under the flue group,
    which the pipe's adjuster stretches between the stove's top and the ceiling."""
    floor = (0, -flue_at[1], 0)
    down_y = flue_at[1] if pelet else top + offset_bas
    up_y = DEFAULT_CEILING - FLUE_OFFSET
    m = f.mesh("Tuyau01")
    p = m.slot(0)
    r = diameter / 2
    shapes.tube(p, (0, down_y, 0), r + 0.003, 0, up_y - down_y, segments=16)
    root = "WallFoyer/parentInsert/groupeRaccord"
    skin = Skinning(f"{root}/Tuyau01")
    down = (f"{root}/pointRaccordDownParent01/pointRaccordDown01", (0, down_y, 0))
    up = (f"{root}/Tuyau01/pointRaccordUp01", (0, up_y, 0))
    mid = (down_y + up_y) / 2
    f.skins.append(skin.skin(m, [[skin.weights([down] if v[1] < mid else [up]) for v in p.positions]]))
    pipe = node("Tuyau01", position=floor, layer=LAYER_SURROUND, components=[
        {"type": "AdjustMesure",
         "fields": {"up": ref(f"{root}/Tuyau01/pointRaccordUp01"), "down": ref(down[0]), "upFloat": num(up_y),
                    "downFloat": num(down_y), "offset": FLUE_OFFSET, "offsetBas": num(offset_bas), "pelet": pelet}}],
        children=[skinned_node(f, "TuyauMesh", m, skin, f"{root}/Tuyau01", material="Materials/Conduit"),
                  node("pointRaccordUp01", position=(0, up_y, 0), layer=LAYER_SURROUND)])
    return [
        pipe,
        node("pointRaccordBackParent", position=(0, 0, -flue_at[2]), layer=LAYER_SURROUND,
             children=[node("pointRaccordBack", layer=LAYER_SURROUND)]),
        node("pointRaccordDownParent01", position=floor, layer=LAYER_SURROUND,
             children=[node("pointRaccordDown01", position=(0, down_y, 0), layer=LAYER_SURROUND)]),
    ]


def ends_of(name, built_in, length):
    """Which end handles a model's surround has, and where its ends stand: a corner fireplace
    keeps its right end against the corner (only the left end moves), a see-through one
    neither."""
    if "Tosidig" in name:
        return False, False, (-length / 2, length / 2)
    if "Hjorne" in name:
        return True, False, (LEFT_ONLY_RIGHT_END, length + LEFT_ONLY_RIGHT_END)
    return True, True, (-length / 2, length / 2)


def surround(f, name, built_in, h, w, d, top, opening, z_wall, flue, pelet):
    """The façade (length L, height H, depth P from the wall) round the stove's opening, its two
    benches, the insert's frame and the flue, with the editor's components: the geometry, the
    measurements and the grilles. A built-in stove (insert, fireplace) sits inside the façade; a
    free-standing one stands in front of a thin cladding."""
    if built_in:
        depth, length, height = d + 0.05, max(w + 0.5, 1.0), max(top + 0.8, 1.8)
    else:
        depth, length, height = 0.1, max(w + 0.6, 1.0), max(top + 0.5, 1.2)
    has_left, has_right, (x_right, x_left) = ends_of(name, built_in, length)
    mid_x = (x_right + x_left) / 2
    bottom, open_w, open_h = opening
    ox0, ox1 = -open_w / 2, open_w / 2
    stove_z = z_wall  # the middle of the stove's footprint, in surround coordinates
    P = "WallFoyer/ParentTransform"

    top_pts = points("TopPoint", [(x_right, height, depth / 2), (mid_x, height, depth / 2), (x_left, height, depth / 2)])
    right_pts = points("RightPoint", [(x_right, 0, 0), (x_right, height / 2, depth / 2)])
    left_pts = points("LeftPoint", [(x_left, 0, 0), (x_left, height / 2, depth / 2)])
    middle_pts = points("MiddlePoint", [(ox0, bottom, depth), (ox1, bottom, depth), (ox0, bottom + open_h, depth),
                                        (ox1, bottom + open_h, depth)])
    front_pts = points("FacadePoint", [(x_right / 2, 0, depth), (x_left / 2, 0, depth), (0, height * 0.8, depth)])
    grille_position = {"type": "GrillePosition",
                       "fields": {"pointRefA": ref(f"{P}/MesureMurLargeur"), "pointRefB": ref(f"{P}/FacadePoint01")}}
    # The grilles low on the ends and the front, the top grilles under the top edge: each hangs
    # from the point that carries its edge. A side grille's rest parent keeps itself in the
    # middle of the depth; the front pair stands in frames turned so that their pivots' authored
    # turn faces the room. A grille faces its pivot's -z.
    right_pts[0]["children"] = [node("pivotGrilleOriginalRight", position=(0, 0.2, depth / 2), layer=LAYER_SURROUND,
                                     components=[grille_position],
                                     children=[pivot("pivotGrilleRight03", children=[grille("GrilleDroite")])])]
    left_pts[0]["children"] = [node("pivotGrilleOriginalLeft", position=(0, 0.2, depth / 2), layer=LAYER_SURROUND,
                                    components=[grille_position],
                                    children=[pivot("pivotGrilleLeft03", children=[
                                        grille("GrilleGauche", rotation=(0, 180, 0))])])]
    front_pts[0]["children"] = [node("FaceGrilleRight", position=(0, 0.2, 0.002), rotation=(0, 90, 0),
                                     layer=LAYER_SURROUND, children=[pivot("pivotGrilleRight02", None,
                                                                           [grille("GrilleDroite02")])])]
    front_pts[1]["children"] = [node("FaceGrilleLeft", position=(0, 0.2, 0.002), rotation=(0, 90, 0),
                                     layer=LAYER_SURROUND, children=[pivot("pivotGrilleLeft02", None,
                                                                           [grille("GrilleGauche02")])])]
    grilles_haut = node("GrillesHaut", position=(0, -0.12, depth / 2 + 0.002), layer=LAYER_SURROUND, active=False,
                        children=[grille("GrilleHaut01", (length * 0.6, 0.08), rotation=(0, 180, 0))])
    # Measuring points that never move, and two carried by a moving point.
    top_pts[1]["children"] = [grilles_haut, node("MesureResteHaut", position=(ox0 - mid_x, 0, depth / 2), layer=LAYER_SURROUND)]
    middle_pts[0]["children"] = [node("MesureInsertMilieu", position=(0, open_h / 2, 0), layer=LAYER_SURROUND)]
    still = [node("MesureSolHauteur", position=(mid_x, 0, depth / 2), layer=LAYER_SURROUND),
             node("MesureMurLargeur", position=(x_right / 2, 0, 0), layer=LAYER_SURROUND),
             node("MesureSolInsert", position=(ox0, 0, depth), layer=LAYER_SURROUND)]
    facade_handles = []
    if has_left:
        facade_handles.append(handle("Left", (x_left, height / 2, depth / 2)))
    if has_right:
        facade_handles.append(handle("Right", (x_right, height / 2, depth / 2)))
    facade_handles += [handle("TopCenter", (mid_x, height, depth / 2)), handle("Center", (0, bottom, depth + 0.05)),
                       handle("Largeur", (0, 0.05, depth + HANDLE_OFFSET))]
    parent = node("ParentTransform", layer=LAYER_SURROUND, children=[
        *facade_handles, *top_pts, *right_pts, *left_pts, *middle_pts, *front_pts, *still,
    ])
    right, right_mesh, right_skin, right_refs, right_pairs = bench(
        f, "ParentTransformBanc", "right", ("TopCenterBanc", "RightBanc", "LargeurBanc"),
        ("TopPointBanc", "RightPointBanc", "FacadePointBanc"), "pivotGrilleBancRight", -x_right, "BancDroite")
    left, left_mesh, left_skin, left_refs, left_pairs = bench(
        f, "ParentTransformBancLeft", "left", ("TopCenterBancLeft", "RightBancLeft", "LargeurBancLeft"),
        ("TopPointBancLeft", "LeftPointBancLeft", "FacadePointBancLeft"), "pivotGrilleBancLeft", x_left,
        "BancGauche")

    # The flue rises from the top of the stove to the ceiling.
    if built_in:
        insert3d = frame(f, "insert3D", opening, depth + 0.01)
        flue_at = (0, top, depth / 2)
        offset_bas = 0.0
    else:
        insert3d = node("insert3D", position=(0, 0, stove_z), layer=LAYER_SURROUND)
        flue_at = (0, top + 0.08, stove_z - d * 0.15)
        offset_bas = 0.08
    if pelet and not built_in:
        flue_at = (0, 0.3, stove_z + d / 2)
    raccord = node("groupeRaccord", position=flue_at, layer=LAYER_SURROUND,
                   children=flue_pipe(f, flue_at, top, flue, pelet, offset_bas))

    hole = (ox0, ox1, bottom, bottom + open_h) if built_in else None
    facade, facade_skin = facade_mesh(f, (x_right, x_left), height, depth, hole, {
        "left": (f"{P}/LeftPoint01", left_pts[0]["position"]),
        "right": (f"{P}/RightPoint01", right_pts[0]["position"]),
        "top": (f"{P}/TopPoint02", top_pts[1]["position"]),
        "middle": (f"{P}/MiddlePoint01", middle_pts[0]["position"]),
        "front": (f"{P}/FacadePoint01", front_pts[0]["position"]),
    })

    # The measurements: labels beside the lines, the lines between the pairs, the arrows.
    facade_pairs = {
        "largeur": (f"{P}/MesureMurLargeur", f"{P}/FacadePoint01"),
        "hauteur": (f"{P}/MesureSolHauteur", f"{P}/TopPoint02"),
        "longeur": (f"{P}/RightPoint01", f"{P}/LeftPoint01"),
        "hauteurInsert": (f"{P}/MesureSolInsert", f"{P}/MiddlePoint01"),
        "hauteurInsertb": (f"{P}/MiddlePoint01", f"{P}/MiddlePoint03"),
        "hauteurReste": (f"{P}/MiddlePoint03", f"{P}/TopPoint02/MesureResteHaut"),
        "hauteurInsertMiddle": (f"{P}/MesureSolInsert", f"{P}/MiddlePoint01/MesureInsertMilieu"),
        "longueurInsert": (f"{P}/MiddlePoint01", f"{P}/MiddlePoint02"),
    }
    M = "WallFoyer/MesuresFacade"
    facade_labels = [
        label("largeurText", (x_right - 0.15, 0.1, depth / 2)),
        label("distanceHauteurText", (mid_x + 0.1, height / 2, depth + 0.02)),
        label("longeurText", (mid_x, height + 0.08, depth / 2)),
        label("hauteurInsertText", (ox0 - 0.1, bottom / 2, depth + 0.02)),
        label("hauteurInsertbText", (ox1 + 0.1, bottom + open_h / 2, depth + 0.02)),
        label("hauteurResteText", (ox0 - 0.1, (bottom + open_h + height) / 2, depth + 0.02)),
        label("hauteurInsertMiddleText", (ox1 + 0.1, bottom + open_h / 4, depth + 0.02)),
        label("longueurInsertText", (0, bottom - 0.05, depth + 0.02)),
    ]
    slots = ["hauteur", "longeur", "largeur", "hauteurInsert", "hauteurInsertb", "hauteurReste", "longueurInsert",
             "hauteurInsertMiddle"]
    draw = {}
    for i, key in enumerate(slots):
        suffix = "" if i == 0 else f"{i + 1:02d}"
        draw[f"lineRender{suffix}"] = ref(f"{M}/Ligne{i + 1:02d}:LineRenderer")
        draw[f"pointA{suffix}"] = ref(facade_pairs[key][0])
        draw[f"pointB{suffix}"] = ref(facade_pairs[key][1])
    arrow = {"type": "MeshRenderer", "fields": {"mesh": "quad", "sharedMaterials": [{"asset": "Materials/FlecheMesure"}]}}
    mesures_facade = node("MesuresFacade", layer=LAYER_SURROUND, active=False,
                          components=[{"type": "DrawLineFleche", "fields": draw}],
                          children=[*facade_labels, *[line(f"Ligne{i + 1:02d}") for i in range(len(slots))],
                                    node("FlecheMesure", position=(mid_x, height + 0.15, depth / 2),
                                         scale=(0.1, 0.1, 1), layer=LAYER_SURROUND, components=[arrow])])

    def bench_measures(group, mesh_node, pairs, prefix):
        path = f"WallFoyer/{mesh_node}/{group}"
        draw_b = {}
        for i, (a, b) in enumerate(pairs):
            suffix = "" if i == 0 else f"{i + 1:02d}"
            draw_b[f"lineRender{suffix}"] = ref(f"{path}/Ligne{i + 1:02d}:LineRenderer")
            draw_b[f"pointA{suffix}"] = ref(a)
            draw_b[f"pointB{suffix}"] = ref(b)
        return node(group, layer=LAYER_SURROUND, active=False, components=[{"type": "DrawLineBanc", "fields": draw_b}],
                    children=[label(f"hauteur{prefix}Text", (0, 0.2, 0)), label(f"longueur{prefix}Text", (0, 0.3, 0)),
                              label(f"largeur{prefix}Text", (0, 0.4, 0)),
                              *[line(f"Ligne{i + 1:02d}") for i in range(3)],
                              node("FlecheMesure", position=(0, 0.5, 0), scale=(0.1, 0.1, 1), layer=LAYER_SURROUND,
                                   components=[arrow])])

    right_node = skinned_node(f, "BancDroite", right_mesh, right_skin, "WallFoyer/ParentTransformBanc", active=False)
    right_node["children"] = [bench_measures("MesuresBancDroite", "BancDroite", right_pairs, "Banc")]
    left_node = skinned_node(f, "BancGauche", left_mesh, left_skin, "WallFoyer/ParentTransformBancLeft", active=False)
    left_node["children"] = [bench_measures("MesuresBancGauche", "BancGauche", left_pairs, "BancLeft")]

    def pair_fields(prefix, a_b):
        return {f"{prefix}PointA": ref(a_b[0]), f"{prefix}PointB": ref(a_b[1])}

    mesure = {"flecheFacade": ref(M), "flecheBanc": ref("WallFoyer/BancDroite/MesuresBancDroite"),
              "flecheBancLeft": ref("WallFoyer/BancGauche/MesuresBancGauche"),
              "flecheFacadeMesure": ref(f"{M}/FlecheMesure"),
              "flecheFacadeMesureRender": ref(f"{M}/FlecheMesure:MeshRenderer"),
              "flecheBancMesure": ref("WallFoyer/BancDroite/MesuresBancDroite/FlecheMesure"),
              "flecheBancMesureRender": ref("WallFoyer/BancDroite/MesuresBancDroite/FlecheMesure:MeshRenderer"),
              "flecheBancLeftMesure": ref("WallFoyer/BancGauche/MesuresBancGauche/FlecheMesure"),
              "flecheBancLeftMesureRender": ref("WallFoyer/BancGauche/MesuresBancGauche/FlecheMesure:MeshRenderer"),
              "originalColor": [1, 1, 1, 1], "SelectionColor": [0.9, 0.45, 0.1, 1],
              "matColor": {"asset": "Materials/FlecheMesure"}}
    for key in ("largeur", "hauteur", "longeur", "hauteurInsert", "hauteurInsertb", "hauteurReste",
                "hauteurInsertMiddle", "longueurInsert"):
        mesure.update(pair_fields(key, facade_pairs[key]))
        mesure[("distanceHauteurText" if key == "hauteur" else key + "Text")] = ref(
            f"{M}/{'distanceHauteurText' if key == 'hauteur' else key + 'Text'}:Text")
    for prefix, pairs, group in (("Banc", right_pairs, "BancDroite/MesuresBancDroite"),
                                 ("BancLeft", left_pairs, "BancGauche/MesuresBancGauche")):
        for (a, b), dim in zip(pairs, ("hauteur", "longueur", "largeur")):
            mesure[f"{dim}{prefix}PointA"] = ref(a)
            mesure[f"{dim}{prefix}PointB"] = ref(b)
            mesure[f"{dim}{prefix}Text"] = ref(f"WallFoyer/{group}/{dim}{prefix}Text:Text")

    def refs(nodes, base):
        return [ref(f"{base}/{n['name']}") for n in nodes]

    drag = {
        "topPointAll": refs(top_pts, P), "rightPointAll": refs(right_pts, P), "leftPointAll": refs(left_pts, P),
        "middlePointAll": refs(middle_pts, P), "facadePointAll": refs(front_pts, P),
        "topPointBancAll": right_refs["top"], "rightPointBancAll": right_refs["end"],
        "facadePointBancAll": right_refs["front"],
        "topPointBancLeftAll": left_refs["top"], "leftPointBancLeftAll": left_refs["end"],
        "facadePointBancLeftAll": left_refs["front"],
        "flecheTop": ref(f"{P}/TopCenter"), "flecheCenter": ref(f"{P}/Center"), "flecheLargeur": ref(f"{P}/Largeur"),
        "flechetopBancRight": right_refs["handles"][0], "flecheRightBancRight": right_refs["handles"][1],
        "flecheLargeurBancRight": right_refs["handles"][2],
        "FlecheBancTop": right_refs["handles"][0], "FlecheBancRight": right_refs["handles"][1],
        "FlecheBancLargeur": right_refs["handles"][2],
        "flechetopBancLeft": left_refs["handles"][0], "flecheLeftBancLeft": left_refs["handles"][1],
        "flecheLargeurBancLeft": left_refs["handles"][2],
        "ParentTransform": ref(P), "ParentTransformBanc": right_refs["frame"],
        "ParentTransformBancLeft": left_refs["frame"], "parentInsert": ref("WallFoyer/parentInsert"),
        "pointRaccordBackParent": ref("WallFoyer/parentInsert/groupeRaccord/pointRaccordBackParent"),
        "pointRaccordDownParent01": ref("WallFoyer/parentInsert/groupeRaccord/pointRaccordDownParent01"),
        "insert3D": ref("WallFoyer/parentInsert/insert3D"), "groupeRaccord": ref("WallFoyer/parentInsert/groupeRaccord"),
        "pointRaccordBack": ref("WallFoyer/parentInsert/groupeRaccord/pointRaccordBackParent/pointRaccordBack"),
        "pointRaccordDown01": ref("WallFoyer/parentInsert/groupeRaccord/pointRaccordDownParent01/pointRaccordDown01"),
        "Grilles": [ref(f"{P}/RightPoint01/pivotGrilleOriginalRight/pivotGrilleRight03/GrilleDroite"), ref(f"{P}/LeftPoint01/pivotGrilleOriginalLeft/pivotGrilleLeft03/GrilleGauche"),
                    ref(f"{P}/FacadePoint02/FaceGrilleLeft/pivotGrilleLeft02/GrilleGauche02"),
                    ref(f"{P}/FacadePoint01/FaceGrilleRight/pivotGrilleRight02/GrilleDroite02")],
        "grillesHaut": ref(f"{P}/TopPoint02/GrillesHaut"),
        "pivotGrilleRight03": ref(f"{P}/RightPoint01/pivotGrilleOriginalRight/pivotGrilleRight03"), "pivotGrilleLeft03": ref(f"{P}/LeftPoint01/pivotGrilleOriginalLeft/pivotGrilleLeft03"),
        "pivotGrilleRight02": ref(f"{P}/FacadePoint01/FaceGrilleRight/pivotGrilleRight02"),
        "pivotGrilleLeft02": ref(f"{P}/FacadePoint02/FaceGrilleLeft/pivotGrilleLeft02"),
        "pivotGrilleOriginalRight": ref(f"{P}/RightPoint01/pivotGrilleOriginalRight"), "pivotGrilleOriginalLeft": ref(f"{P}/LeftPoint01/pivotGrilleOriginalLeft"),
        "pivotGrilleBancRight": right_refs["pivot"], "pivotGrilleBancLeft": left_refs["pivot"],
        "bancRightRender": ref("WallFoyer/BancDroite:SkinnedMeshRenderer"),
        "bancLeftRender": ref("WallFoyer/BancGauche:SkinnedMeshRenderer"),
        "colorWhite": [1, 1, 1, 1], "speed": 0.001, "layer": SURROUND_MASK,
        "objectsMesure": [ref(M)], "mesureBancRight": [ref("WallFoyer/BancDroite/MesuresBancDroite")],
        "mesureBancLeft": [ref("WallFoyer/BancGauche/MesuresBancGauche")], "mesureInfo": ref("WallFoyer:MesureInfo"),
    }
    if has_left:
        drag["flecheLeft"] = ref(f"{P}/Left")
    if has_right:
        drag["flecheRight"] = ref(f"{P}/Right")

    return node("WallFoyer", position=(0, 0, z_wall * INNER), rotation=(0, 180, 0), scale=(INNER, INNER, INNER),
                layer=LAYER_SURROUND,
                components=[{"type": "FoyerWallTouchDrag", "fields": drag}, {"type": "MesureInfo", "fields": mesure}],
                children=[
                    parent,
                    right,
                    left,
                    node("parentInsert", layer=LAYER_SURROUND, children=[insert3d, raccord]),
                    skinned_node(f, "murFoyer", facade, facade_skin, P),
                    right_node,
                    left_node,
                    mesures_facade,
                ])


def ceiling_measure(top, w):
    """The dimension line from the stove's top to the ceiling, beside the stove."""
    x = w / 2 + 0.15
    G = "MesurePlafondGroup/MesureObject"
    return node("MesurePlafondGroup", scale=(INNER, INNER, INNER), layer=LAYER_SURROUND, components=[
        {"type": "MesurePlafond",
         "fields": {"hauteurmodel3D": num(top * 100), "mesureText": ref(f"{G}/mesureText:Text"),
                    "mesureTextDown": ref(f"{G}/mesureTextDown:Text"), "pointDown": ref(f"{G}/pointDown"),
                    "pointUp": ref(f"{G}/pointUp"), "mesureObject": ref(G)}}],
        children=[node("MesureObject", position=(x, 0, 0), layer=LAYER_SURROUND, active=False,
                       components=[{"type": "DrawLineBanc",
                                    "fields": {"lineRender": ref(f"{G}/Ligne01:LineRenderer"),
                                               "pointA": ref(f"{G}/pointDown"), "pointB": ref(f"{G}/pointUp")}}],
                       children=[node("pointDown", position=(0, top, 0), layer=LAYER_SURROUND),
                                 node("pointUp", position=(0, DEFAULT_CEILING, 0), layer=LAYER_SURROUND),
                                 line("Ligne01"),
                                 label("mesureText", (0.1, DEFAULT_CEILING - 0.1, 0)),
                                 label("mesureTextDown", (0.1, top / 2, 0))])])


# ---------------------------------------------------------------------------------------------
# Templates


# ---------------------------------------------------------------------------------------------
# Shared meshes (meshes/common.glb): the flue pipe, the flame, and what the scenes stand the
# models on.


def common_meshes():
    meshes = {}

    def mesh(name):
        meshes[name] = glb.Mesh(name)
        return meshes[name].slot(0)

    # A flue pipe one metre long and one wide, round the node's origin: nodes scale it.
    shapes.tube(mesh("Conduit"), (0, -0.5, 0), 0.5, 0.47, 1.0, segments=20)
    # The flame: three upright quads crossing at 60 degrees, both faces each, a metre square
    # round the origin, so that it shows from every side of the fire box.
    p = mesh("Flamme")
    for k in range(3):
        a = math.pi * k / 3
        ux, uz = math.cos(a) * 0.5, math.sin(a) * 0.5
        n = (math.sin(a), 0.0, -math.cos(a))
        pts = [(-ux, -0.5, -uz), (ux, -0.5, uz), (ux, 0.5, uz), (-ux, 0.5, -uz)]
        uv = [(0, 0), (1, 0), (1, 1), (0, 1)]
        p.face(pts, n, uv)
        p.face(pts, (-n[0], 0.0, -n[2]), uv)
    # The floor of the 3D view: six metres square, texture coordinates in metres.
    p = mesh("Sol")
    p.face([(-3, 0, -3), (3, 0, -3), (3, 0, 3), (-3, 0, 3)], (0, 1, 0), [(0, 0), (6, 0), (6, 6), (0, 6)])
    # The soft shadow under a placed model: a metre square facing up.
    shapes.quad(mesh("OmbreSol"), (0, 0, 0), 1, 1, (0, 1, 0))
    # The showroom backdrop: a wall six metres wide and three high that curves down into the
    # floor (a cove of half a metre), facing the room; it starts 1 mm above the floor.
    p = mesh("Fond")
    profile = []
    for i in range(9):
        a = math.pi / 2 * i / 8
        profile.append((0.5 - 0.5 * math.cos(a), 0.5 * math.sin(a), (-math.sin(a), math.cos(a))))
    profile.append((0.5, 3.0, (-1.0, 0.0)))
    grid = []
    for x in (-3.0, 3.0):
        row = []
        for i, (dz, y, (nz, ny)) in enumerate(profile):
            row.append(p.vertex((x, y + 0.001 if i == 0 else y, dz), (0, ny, nz), (x, y + dz)))
        grid.append(row)
    p.quad_grid(grid, None)
    return meshes


COMMON_MESHES = common_meshes()


# ---------------------------------------------------------------------------------------------
# The room around the placed stove (assets/room/MurSolPlafond.json): a wall, a floor and a
# ceiling, each a plane skinned to the room's control points, with the four handles that move
# them. In the room's own metres: x along the wall, y up, +z from the wall into the room (the
# node is turned half a turn, as the surround). The scene adds the editor (moveTouchDrag) and
# the wall's measurements, which reach the scene's cameras.

LAYER_ROOM = 8
ROOM_LENGTH, ROOM_HEIGHT, ROOM_DEPTH = 4.0, DEFAULT_CEILING, 3.0
ROOM_MESHES = "meshes/room"
# The wall palette: ten finishes of the wall, the five of them that the second wall renderer
# shows in a lighter version, and the plain colour.
WALL_FINISHES = ["#E8E4DC", "#D9CBB5", "#B8A58C", "#8C7B6B", "#C9D1D3", "#A7B3A1", "#7E8A93", "#5B5F66", "#3E3B39",
                 "#F4F1EA"]


def room_materials():
    out = {}
    for i, colour in enumerate(WALL_FINISHES):
        out[f"Murs/Mur{i + 1:02d}"] = standard(colour, 0.0, 0.1)
    for i, colour in enumerate(WALL_FINISHES[:5]):
        out[f"Murs/MurBis{i + 1:02d}"] = standard(colour[:7] + "CC", 0.0, 0.1)
    out["Murs/MurCouleur"] = standard("#FFFFFF", 0.0, 0.1)
    out["Murs/SolPiece"] = standard("#C8B89E", 0.0, 0.25)
    out["Murs/PlafondPiece"] = standard("#FAFAF7", 0.0, 0.05)
    return out


def room():
    f = MeshFile(ROOM_MESHES)
    P = "ParentTransform"  # references in a template start at its root
    half, h, d = ROOM_LENGTH / 2, ROOM_HEIGHT, ROOM_DEPTH
    top_pts = points("TopPoint", [(0, h, 0), (0, h, d)])
    left_pts = points("LeftPoint", [(half, 0, 0), (half, h, 0)])
    right_pts = points("RightPoint", [(-half, 0, 0), (-half, h, 0)])
    front_pts = points("FacadePoint", [(0, 0, d), (0, h, d)])
    groups = {"left": (f"{P}/LeftPoint01", (half, 0, 0)), "right": (f"{P}/RightPoint01", (-half, 0, 0)),
              "top": (f"{P}/TopPoint01", (0, h, 0)), "front": (f"{P}/FacadePoint01", (0, 0, d))}

    def classify(v):
        x, y, z = v
        out = []
        if abs(x - half) < EPS:
            out.append(groups["left"])
        elif abs(x + half) < EPS:
            out.append(groups["right"])
        if abs(y - h) < EPS:
            out.append(groups["top"])
        if abs(z - d) < EPS:
            out.append(groups["front"])
        return out

    planes = []
    for name, face, material in (("Mur", rect_z(0, -half, half, 0, h, 1), "Materials/Murs/Mur01"),
                                 ("Sol", rect_y(0.002, -half, half, 0, d, 1), "Materials/Murs/SolPiece"),
                                 ("Plafond", rect_y(h, -half, half, 0, d, -1), "Materials/Murs/PlafondPiece")):
        skin = Skinning(P)
        mesh = skinned_box(f, skin, name, [face], classify)
        n = skinned_node(f, name, mesh, skin, P, material=material, active=False)
        n["layer"] = LAYER_ROOM
        planes.append(n)

    def room_handle(name, position):
        n = handle(name, position)
        n["layer"] = LAYER_ROOM
        return n

    parent = node("ParentTransform", layer=LAYER_ROOM, children=[
        room_handle("Left", (half, h / 2, 0.05)), room_handle("Right", (-half, h / 2, 0.05)),
        room_handle("TopCenter", (0, h, 0.05)), room_handle("Largeur", (0, 0.05, d)),
        *top_pts, *left_pts, *right_pts, *front_pts,
        node("MesureSol", layer=LAYER_ROOM), node("MesureMur", position=(0, 0, 0), layer=LAYER_ROOM)])
    for n in top_pts + left_pts + right_pts + front_pts:
        n["layer"] = LAYER_ROOM
    hotspot = {"type": "MeshRenderer", "fields": {"mesh": "sphere", "sharedMaterials": [{"asset": "Materials/FlecheMesure"}]}}
    extras = [
        node("FlecheArrondiSol", position=(0, 0.01, d / 2), scale=(0.3, 0.3, 0.3), layer=LAYER_ROOM, active=False,
             components=[hotspot]),
        node("TextMesureInfo", position=(0, h + 0.1, 0), layer=LAYER_ROOM, active=False, components=[
            {"type": "Text", "fields": {"text": "", "fontSize": 24, "alignment": "middleCenter", "raycastTarget": False}}]),
        node("HotspotMur", position=(half - 0.3, h / 2, 0.02), scale=(0.1, 0.1, 0.1), layer=LAYER_ROOM, active=False,
             components=[hotspot]),
        node("HotspotSol", position=(half - 0.3, 0.02, d / 2), scale=(0.1, 0.1, 0.1), layer=LAYER_ROOM, active=False,
             components=[hotspot]),
        node("HotspotPlafond", position=(half - 0.3, h - 0.02, d / 2), scale=(0.1, 0.1, 0.1), layer=LAYER_ROOM,
             active=False, components=[hotspot]),
        node("HotspotMesure", position=(-half + 0.3, 0.02, d / 2), scale=(0.1, 0.1, 0.1), layer=LAYER_ROOM,
             active=False, components=[hotspot]),
    ]
    template = node("MurSolPlafond", rotation=(0, 180, 0), layer=LAYER_ROOM, children=[parent, *planes, *extras])
    return template, f


# ---------------------------------------------------------------------------------------------
# Templates


def style_of(rec, shape):
    """A model's details from its record: modern brands (Ovra, Kesta) have square collars and
    square legs, a panoramic model a wider glass."""
    square = rec.get("gamme") in ("ovra", "kesta") and shape == "box_stove"
    return Style(collar="square" if square else "round", flue=flue_of(rec, shape),
                 wide_glass=rec.get("nameShort", "").endswith(" P"))


def placement(name, rec, where, group):
    shape, has_fire = shape_of(rec)
    h, w, d = size_of(rec, shape, where)
    f = MeshFile(f"meshes/models/{name}")
    style = style_of(rec, shape)
    y0 = 0.45 if shape == "insert" else 0.0  # an insert sits at its installation height
    viewer = VARIANT_VIEWERS.get(rec.get("nameShort")) if group == "catalogueModelsMirel" else None
    if viewer and shape != "box_stove":
        raise CatalogueError(f"{where}: the variants of {viewer} are a wood stove's")
    if shape == "box_stove":
        parts, fire, opening = box_stove(f, h, w, d, style, VARIANTS[viewer] if viewer else None)
    elif shape == "pellet_stove":
        parts, fire, opening = pellet_stove(f, h, w, d, style)
    elif shape == "gas_stove":
        parts, fire, opening = gas_stove(f, h, w, d, style)
    elif shape == "insert":
        parts, fire, opening = insert_body(f, h, w, d, y0)
    else:
        parts, fire, opening = fireplace_body(f, h, w, d)
    if viewer:
        group_node = next(p for p in parts if p["name"] == "Variantes")
        group_node["components"] = [{"type": viewer, "fields": {"listVariante": [
            ref(f"Modele/Variantes/{v['name']}") for v in group_node["children"]]}}]
    if has_fire and fire is not None:
        # The middle of the fire box's floor: the flame stands on it.
        parts.append(node("FirePlace", position=fire, layer=LAYER_PRODUCT))
    # The surround stands against the wall behind the stove; a built-in stove's front is flush
    # with the façade.
    built_in = shape in ("insert", "fireplace")
    z_wall = d / 2 + (0.05 if built_in else 0.15)
    top = y0 + h
    template = node(name, layer=LAYER_PRODUCT, components=[
        {"type": "ControlObject",
         "fields": {"layerMask": PRODUCT_MASK, "cacherFoyerAuDemmarage": True, "dragToMoveScript": ref(".:DragToMove"),
                    "WallFoyer": ref("WallFoyer"), "banc": ref("WallFoyer/BancDroite"),
                    "bancLeft": ref("WallFoyer/BancGauche"),
                    "grillePositionRight": ref(
                        "WallFoyer/ParentTransform/RightPoint01/pivotGrilleOriginalRight:GrillePosition"),
                    "grillePositionLeft": ref(
                        "WallFoyer/ParentTransform/LeftPoint01/pivotGrilleOriginalLeft:GrillePosition")}},
        {"type": "DragToMove"},
        # What the rotation gesture's touch ray and the drag pick.
        {"type": "BoxCollider",
         "fields": {"center": vec(0, top / 2 * INNER, 0), "size": vec(w * INNER, top * INNER, d * INNER)}},
    ], children=[
        node("Modele", scale=(INNER, INNER, INNER), layer=LAYER_PRODUCT, children=parts),
        surround(f, name, built_in, h, w, d, top, opening, z_wall, style.flue, rec.get("isPeletModel", False)),
        ceiling_measure(top, w),
    ])
    return template, f


def preview(name, placement_name):
    """The browser shows the same model as the one placed."""
    return {"template": f"models/{placement_name}", "name": name}


# The materials of the scenes' floor, shadow, backdrop and flame.
SCENE_MATERIALS = {
    "Sol": standard("#FFFFFF", 0.0, 0.3, textures={"_MainTex": "Textures/Parquet"}, tiling={"_MainTex": [0.5, 0.5]}),
    "OmbreSol": {"shader": "Unlit/Transparent", "color": "#000000A6", "textures": {"_MainTex": "Textures/OmbreSol"}},
    "FondShowroom": standard("#ECEAE6", 0.0, 0.05),
    "SolShowroom": standard("#D9D6D0", 0.0, 0.45),
    "Bois": standard("#7A5234", 0.0, 0.2),
    # Added over what is behind it; the flipbook animator steps through the texture's frames
    # and flickers the emission.
    "Flamme": {"shader": "Particles/Additive", "color": "#FFFFFF",
               "colors": {"_EmissionColor": [1.6, 0.85, 0.35, 1]},
               "textures": {"_MainTex": "Textures/Flamme"}, "tiling": {"_MainTex": [0.25, 0.5]}},
}


# ---------------------------------------------------------------------------------------------
# Output


def as_json(data):
    return compact_json(data, width=150)


def outputs():
    files = {}
    previews = {}
    first = None
    for where, rec, group in read_catalogue():
        install = asset_name(rec, "namePrefabInstallToLoad", where)
        shown = asset_name(rec, "namePrefabToLoad", where)
        path = MODELS / f"{install}.json"
        if path not in files:  # records that share an asset share its template
            template, meshes = placement(install, rec, where, group)
            files[path] = as_json(template)
            files[MODEL_MESHES / f"{install}.glb"] = meshes.data()
        previews.setdefault(shown, install)
        first = first or install
    if first is None:
        raise CatalogueError(f"{CATALOGUE.relative_to(REPO)}: no record")
    previews.setdefault(START_PREVIEW, first)  # the browser starts on the first record
    for shown, install in previews.items():
        files[SHOWROOM / f"{shown}.json"] = as_json(preview(shown, install))
    files[MESHES / "common.glb"] = glb.write_glb(list(COMMON_MESHES.values()) + list(SHARED.values()),
                                                 generator="tools/models/generate_models.py")
    template, meshes = room()
    files[ASSETS / "room" / "MurSolPlafond.json"] = as_json(template)
    files[MESHES / "room.glb"] = meshes.data()
    for name, values in {**MATERIAL_FILES, **SCENE_MATERIALS, **room_materials()}.items():
        files[MATERIALS / f"{name}.mat.json"] = as_json(values)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()

    try:
        files = outputs()
    except CatalogueError as e:
        print(f"{pathlib.Path(__file__).name}: {e}", file=sys.stderr)
        return 2
    # The template and mesh folders are this script's alone: a file no record names any more
    # is left over.
    left_over = sorted(p for folder, pattern in ((MODELS, "*.json"), (SHOWROOM, "*.json"), (MODEL_MESHES, "*.glb"))
                       if folder.is_dir() for p in folder.glob(pattern) if p not in files)
    return sync(files, left_over, args.check, pathlib.Path(__file__).name)


if __name__ == "__main__":
    sys.exit(main())
