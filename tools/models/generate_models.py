#!/usr/bin/python3
"""Writes the stove model templates of the app from the catalogue file:

    assets/models/<name>.json           the placement template of every record
                                        (its namePrefabInstallToLoad)
    assets/ModelsShowroom/<name>.json   the browser's preview of every record (its
                                        namePrefabToLoad), and "t480", the preview shown
                                        before the browser has read a record
    assets/Materials/<name>.mat.json    the shared body material and the other materials
                                        the templates draw with

    tools/models/generate_models.py            write them
    tools/models/generate_models.py --check    exit 1 when a committed file differs from
                                               what this script writes

Input: assets/catalogue/Catalogue.json (written by tools/catalogue/generate_catalogue.py).
Each record's body shape comes from its flags and its size from its "DIMENSIONS (HxLxP)"
line; see tools/models/README.md for the layout of a template. The output depends on
nothing but the catalogue file and this script, so running it again gives the same bytes.
"""

import argparse
import json
import pathlib
import re
import sys

REPO = pathlib.Path(__file__).resolve().parents[2]
ASSETS = REPO / "assets"

sys.path.insert(0, str(REPO / "tools"))
from generated_files import compact_json, sync  # noqa: E402
CATALOGUE = ASSETS / "catalogue" / "Catalogue.json"
MODELS = ASSETS / "models"
SHOWROOM = ASSETS / "ModelsShowroom"
MATERIALS = ASSETS / "Materials"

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
MATERIAL_FILES = {
    # name: (colour, metallic, glossiness)
    "Fonte": ("#1E1E1E", 0.6, 0.35),  # starts as the black finish
    "FonteNoir": ("#1E1E1E", 0.6, 0.35),  # the finish of a model without variants
    "Vitre": ("#1A120D99", 0.1, 0.95),
    "Conduit": ("#202020", 0.5, 0.4),
    "MurFoyer": ("#E8E4DC", 0.0, 0.1),
    "GrilleFoyer": ("#4A4A4A", 0.7, 0.4),
    "FlecheFoyer": ("#FFFFFF", 0.0, 0.3),
}

SAFE_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9_-]{0,63}")
DIMENSIONS = re.compile(r"(\d+(?:\.\d+)?)\s*x\s*(\d+(?:\.\d+)?)\s*x\s*(\d+(?:\.\d+)?)\s*mm")

# Height x width x depth in metres of a record that gives no dimensions.
DEFAULT_SIZE = {
    "box_stove": (1.0, 0.5, 0.45),
    "pellet_stove": (1.05, 0.5, 0.53),
    "gas_stove": (0.9, 0.6, 0.42),
    "insert": (0.6, 0.8, 0.45),
    "fireplace": (1.4, 1.3, 0.6),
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


def dimensions_text(rec):
    for line in rec.get("descriptionLines", []):
        if line and line[0] == "DIMENSIONS (HxLxP)" and len(line) > 1:
            return line[1]
    return rec.get("description", "")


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
            records.append((where, rec))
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


def box(name, center, size, material=BODY, layer=LAYER_PRODUCT, **extra):
    """A cube of that size; the renderer's box follows the node's scale."""
    mr = {"type": "MeshRenderer", "fields": {"mesh": "cube", "sharedMaterials": [{"asset": material}]}}
    return node(name, position=center, scale=size, layer=layer, components=[mr], **extra)


def glass(name, center, width, height, layer=LAYER_PRODUCT):
    """A door glass facing the front (-z)."""
    mr = {"type": "MeshRenderer", "fields": {"mesh": "quad", "sharedMaterials": [{"asset": "Materials/Vitre"}]}}
    return node(name, position=center, scale=(width, height, 1), layer=layer, components=[mr])


def ref(path):
    return {"ref": path}


# ---------------------------------------------------------------------------------------------
# Bodies: metres, origin on the floor under the middle of the footprint, the front towards -z.


def door(h_bottom, h_top, w, d):
    """The door frame and its glass on the front face, between two heights."""
    height = h_top - h_bottom
    mid = (h_bottom + h_top) / 2
    return [
        box("Porte", (0, mid, -d / 2 - 0.01), (w * 0.82, height, 0.02)),
        glass("Vitre", (0, mid, -d / 2 - 0.021), w * 0.66, height * 0.76),
    ]


def box_stove(h, w, d):
    """A wood stove on a plinth; a tall one keeps its logs in a niche under the fire box."""
    tall = h >= 1.1
    fire_bottom = h - 0.62 if tall else 0.16
    fire_top = h - 0.1
    parts = [
        box("Socle", (0, 0.03, 0), (w * 0.9, 0.06, d * 0.9)),
        box("Corps", (0, (0.06 + h - 0.03) / 2, 0), (w, h - 0.09, d)),
        box("Dessus", (0, h - 0.015, 0), (w + 0.02, 0.03, d + 0.02)),
        box("Buse", (0, h + 0.04, d * 0.15), (0.16, 0.08, 0.16)),
        *door(fire_bottom, fire_top, w, d),
    ]
    if tall:
        parts.append(box("Bucher", (0, (0.1 + fire_bottom - 0.06) / 2, -d / 2 + 0.005), (w * 0.8, fire_bottom - 0.16, 0.02)))
    return parts, (0, (fire_bottom + fire_top) / 2, 0), (fire_bottom, w * 0.82, fire_top - fire_bottom)


def pellet_stove(h, w, d):
    """A tall pellet stove: hopper under the lid, a small window, the flue at the back."""
    window_bottom, window_top = h * 0.42, h * 0.72
    parts = [
        box("Corps", (0, h / 2, 0), (w, h - 0.02, d)),
        box("Couvercle", (0, h - 0.005, d * 0.15), (w * 0.7, 0.02, d * 0.5)),
        box("Panneau", (w * 0.25, h - 0.06, -d / 2 - 0.005), (w * 0.3, 0.05, 0.01)),
        box("Buse", (0, 0.3, d / 2 + 0.04), (0.08, 0.08, 0.08)),
        *door(window_bottom, window_top, w * 0.8, d),
    ]
    return parts, None, (window_bottom, w * 0.66, window_top - window_bottom)


def gas_stove(h, w, d):
    """A gas stove: a wide glass and a concentric flue on top."""
    fire_bottom, fire_top = 0.14, h - 0.12
    parts = [
        box("Socle", (0, 0.04, 0), (w * 0.94, 0.08, d * 0.94)),
        box("Corps", (0, (0.08 + h - 0.03) / 2, 0), (w, h - 0.11, d)),
        box("Dessus", (0, h - 0.015, 0), (w + 0.01, 0.03, d + 0.01)),
        box("Buse", (0, h + 0.05, 0), (0.15, 0.1, 0.15)),
        *door(fire_bottom, fire_top, w * 1.1, d),
    ]
    return parts, (0, fire_bottom + 0.1, 0), (fire_bottom, w * 0.9, fire_top - fire_bottom)


def insert_body(h, w, d, y0):
    """An insert at its installation height: the casing behind its front frame."""
    parts = [
        box("Caisson", (0, y0 + h / 2, 0.02), (w * 0.92, h * 0.94, d - 0.04)),
        box("Facade", (0, y0 + h / 2, -d / 2 + 0.015), (w, h, 0.03)),
        glass("Vitre", (0, y0 + h / 2, -d / 2 - 0.001), w * 0.8, h * 0.7),
    ]
    return parts, (0, y0 + h * 0.4, 0), (y0, w, h)


def fireplace_body(h, w, d):
    """A fireplace: hearth, fire box with its glass, lintel and hood up to its full height."""
    hearth = 0.3
    box_top = hearth + min(0.6, h * 0.42)
    parts = [
        box("Sole", (0, hearth / 2, 0), (w, hearth, d)),
        box("Foyer", (0, (hearth + box_top) / 2, 0.05), (w * 0.78, box_top - hearth, d * 0.8)),
        glass("Vitre", (0, (hearth + box_top) / 2, -d * 0.35 - 0.001), w * 0.74, (box_top - hearth) * 0.9),
        box("Linteau", (0, box_top + 0.05, 0), (w, 0.1, d)),
        box("Hotte", (0, (box_top + 0.1 + h) / 2, 0.05), (w * 0.8, h - box_top - 0.1, d * 0.7)),
    ]
    return parts, (0, hearth + (box_top - hearth) * 0.35, 0.05), (hearth, w * 0.78, box_top - hearth)


# ---------------------------------------------------------------------------------------------
# The surround ("WallFoyer"): in its own metres, x along the wall, y up, +z from the wall
# towards the room. The node is turned half a turn so that +z is the model's front (-z).

BENCH_LENGTH, BENCH_WIDTH, BENCH_HEIGHT = 1.0, 0.4, 0.4
HANDLE = 0.12  # handle size
HANDLE_OFFSET = 0.2  # a depth or width handle stands this far in front of its face


def handle(name, position):
    mr = {"type": "MeshRenderer", "fields": {"mesh": "sphere", "sharedMaterials": [{"asset": "Materials/FlecheFoyer"}]}}
    col = {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}
    return node(name, position=position, scale=(HANDLE, HANDLE, HANDLE), layer=LAYER_SURROUND, active=False,
                components=[mr, col])


def points(prefix, positions):
    return [node(f"{prefix}{i + 1:02d}", position=p, layer=LAYER_SURROUND) for i, p in enumerate(positions)]


def skinned(name, root, bones, center, size, active=None):
    smr = {"type": "SkinnedMeshRenderer",
           "fields": {"mesh": name, "sharedMaterials": [{"asset": "Materials/MurFoyer"}], "rootBone": ref(root),
                      "bones": [ref(b) for b in bones], "localBounds": {"center": vec(*center), "size": vec(*size)}}}
    return node(name, layer=LAYER_SURROUND, active=active, components=[smr])


def grille(name, size=(0.3, 0.1)):
    mr = {"type": "MeshRenderer", "fields": {"mesh": "quad", "sharedMaterials": [{"asset": "Materials/GrilleFoyer"}]}}
    return node(name, scale=(size[0], size[1], 1), layer=LAYER_SURROUND, components=[mr])


def pivot(name, position=None, children=None):
    """A grille pivot, turned as the grille rules turn it when the surround is deep."""
    return node(name, position=position, rotation=(0, 90, 0), layer=LAYER_SURROUND, children=children)


def frame(name, opening, z):
    """The insert's frame round the opening: four bars of the body's material."""
    bottom, width, height = opening
    bar = 0.04
    return node(name, position=(0, bottom, z), layer=LAYER_SURROUND, children=[
        box("CadreBas", (0, -bar / 2, 0), (width + 2 * bar, bar, 0.02), layer=LAYER_SURROUND),
        box("CadreHaut", (0, height + bar / 2, 0), (width + 2 * bar, bar, 0.02), layer=LAYER_SURROUND),
        box("CadreGauche", (width / 2 + bar / 2, height / 2, 0), (bar, height, 0.02), layer=LAYER_SURROUND),
        box("CadreDroit", (-width / 2 - bar / 2, height / 2, 0), (bar, height, 0.02), layer=LAYER_SURROUND),
    ])


def bench(frame_name, side, handles, groups, grille_pivot, half):
    """A bench in its own frame, turned so that its local z is up and its local -y is the room:
    height along z, width along -y, length along -x (right bench) or +x (left bench)."""
    far = (-1 if side == "right" else 1) * BENCH_LENGTH
    top, end, width = handles
    top_group, end_group, front_group = groups
    pts = (points(top_group, [(0, -BENCH_WIDTH / 2, BENCH_HEIGHT), (far, -BENCH_WIDTH / 2, BENCH_HEIGHT)]) +
           points(end_group, [(far, 0, BENCH_HEIGHT / 2), (far, -BENCH_WIDTH, BENCH_HEIGHT / 2)]) +
           points(front_group, [(0, -BENCH_WIDTH, BENCH_HEIGHT / 2), (far / 2, -BENCH_WIDTH, BENCH_HEIGHT / 2)]))
    n = node(frame_name, position=(-half if side == "right" else half, 0, 0), rotation=(-90, 0, 0),
             layer=LAYER_SURROUND, children=[
                 handle(top, (far / 2, -BENCH_WIDTH / 2, BENCH_HEIGHT)),
                 handle(end, (far, -BENCH_WIDTH / 2, BENCH_HEIGHT / 2)),
                 handle(width, (far / 2, -BENCH_WIDTH - HANDLE_OFFSET, BENCH_HEIGHT / 2)),
                 *pts,
                 node(grille_pivot, position=(far, -BENCH_WIDTH / 2, BENCH_HEIGHT - 0.1), layer=LAYER_SURROUND),
             ])
    bones = [f"WallFoyer/{frame_name}/{p['name']}" for p in pts]
    return n, bones, (far / 2, -BENCH_WIDTH / 2, BENCH_HEIGHT / 2)


def surround(built_in, h, w, d, top, opening, z_wall):
    """The façade (length L, height H, depth P from the wall) round the stove's opening, its two
    benches, the insert's frame and the flue. A built-in stove (insert, fireplace) sits inside
    the façade; a free-standing one stands in front of a thin cladding."""
    if built_in:
        depth, length, height = d + 0.05, max(w + 0.5, 1.0), max(top + 0.8, 1.8)
    else:
        depth, length, height = 0.1, max(w + 0.6, 1.0), max(top + 0.5, 1.2)
    half = length / 2
    bottom, open_w, open_h = opening
    stove_z = z_wall  # the middle of the stove's footprint, in surround coordinates

    facade_points = (
        points("TopPoint", [(-half, height, depth / 2), (0, height, depth / 2), (half, height, depth / 2)]) +
        points("RightPoint", [(-half, 0, depth / 2), (-half, height / 2, depth / 2)]) +
        points("LeftPoint", [(half, 0, depth / 2), (half, height / 2, depth / 2)]) +
        points("MiddlePoint", [(-open_w / 2, bottom, depth), (open_w / 2, bottom, depth),
                               (-open_w / 2, bottom + open_h, depth), (open_w / 2, bottom + open_h, depth)]) +
        points("FacadePoint", [(-half / 2, 0, depth), (half / 2, 0, depth), (0, height * 0.8, depth)]))
    parent = node("ParentTransform", layer=LAYER_SURROUND, children=[
        handle("Left", (half, height / 2, depth / 2)),
        handle("Right", (-half, height / 2, depth / 2)),
        handle("TopCenter", (0, height, depth / 2)),
        handle("Center", (0, bottom, depth + 0.05)),
        handle("Largeur", (0, 0.05, depth + HANDLE_OFFSET)),
        *facade_points,
        node("pivotGrilleOriginalRight", position=(-half, height - 0.25, depth / 2), layer=LAYER_SURROUND,
             children=[pivot("pivotGrilleRight03", children=[grille("GrilleDroite")])]),
        node("pivotGrilleOriginalLeft", position=(half, height - 0.25, depth / 2), layer=LAYER_SURROUND,
             children=[pivot("pivotGrilleLeft03", children=[grille("GrilleGauche")])]),
        pivot("pivotGrilleRight02", (-half / 2, height - 0.25, depth), [grille("GrilleDroite02")]),
        pivot("pivotGrilleLeft02", (half / 2, height - 0.25, depth), [grille("GrilleGauche02")]),
        node("GrillesHaut", position=(0, height - 0.12, depth + 0.001), layer=LAYER_SURROUND, active=False,
             children=[grille("GrilleHaut01", (length * 0.6, 0.08))]),
    ])
    right, right_bones, right_center = bench(
        "ParentTransformBanc", "right", ("TopCenterBanc", "RightBanc", "LargeurBanc"),
        ("TopPointBanc", "RightPointBanc", "FacadePointBanc"), "pivotGrilleBancRight", half)
    left, left_bones, left_center = bench(
        "ParentTransformBancLeft", "left", ("TopCenterBancLeft", "RightBancLeft", "LargeurBancLeft"),
        ("TopPointBancLeft", "LeftPointBancLeft", "FacadePointBancLeft"), "pivotGrilleBancLeft", half)
    bench_size = (BENCH_LENGTH, BENCH_WIDTH, BENCH_HEIGHT)

    # The flue rises from the top of the stove to the top of the façade.
    if built_in:
        insert3d = frame("insert3D", opening, depth + 0.01)
        flue_at = (0, top, depth / 2)
    else:
        insert3d = node("insert3D", position=(0, 0, stove_z), layer=LAYER_SURROUND)
        flue_at = (0, top + 0.08, stove_z - d * 0.15)
    pipe = max(height - flue_at[1], 0.3)
    flue = node("groupeRaccord", position=flue_at, layer=LAYER_SURROUND, children=[
        box("Conduit", (0, pipe / 2, 0), (0.15, pipe, 0.15), material="Materials/Conduit", layer=LAYER_SURROUND),
        node("pointRaccordBackParent", position=(0, pipe / 2, -flue_at[2]), layer=LAYER_SURROUND,
             children=[node("pointRaccordBack", layer=LAYER_SURROUND)]),
        node("pointRaccordDownParent01", layer=LAYER_SURROUND,
             children=[node("pointRaccordDown01", layer=LAYER_SURROUND)]),
    ])

    facade_bones = [f"WallFoyer/ParentTransform/{p['name']}" for p in facade_points]
    return node("WallFoyer", position=(0, 0, z_wall * INNER), rotation=(0, 180, 0), scale=(INNER, INNER, INNER),
                layer=LAYER_SURROUND, children=[
                    parent,
                    right,
                    left,
                    node("parentInsert", layer=LAYER_SURROUND, children=[insert3d, flue]),
                    skinned("murFoyer", "WallFoyer/ParentTransform", facade_bones, (0, height / 2, depth / 2),
                            (length, height, depth)),
                    skinned("BancDroite", "WallFoyer/ParentTransformBanc", right_bones, right_center, bench_size,
                            active=False),
                    skinned("BancGauche", "WallFoyer/ParentTransformBancLeft", left_bones, left_center, bench_size,
                            active=False),
                ])


# ---------------------------------------------------------------------------------------------
# Templates


def placement(name, rec, where):
    shape, has_fire = shape_of(rec)
    h, w, d = size_of(rec, shape, where)
    y0 = 0.45 if shape == "insert" else 0.0  # an insert sits at its installation height
    if shape == "box_stove":
        parts, fire, opening = box_stove(h, w, d)
    elif shape == "pellet_stove":
        parts, fire, opening = pellet_stove(h, w, d)
    elif shape == "gas_stove":
        parts, fire, opening = gas_stove(h, w, d)
    elif shape == "insert":
        parts, fire, opening = insert_body(h, w, d, y0)
    else:
        parts, fire, opening = fireplace_body(h, w, d)
    if has_fire and fire is not None:
        parts.append(node("FirePlace", position=fire, layer=LAYER_PRODUCT))
    # The surround stands against the wall behind the stove; a built-in stove's front is flush
    # with the façade.
    built_in = shape in ("insert", "fireplace")
    z_wall = d / 2 + (0.05 if built_in else 0.15)
    top = y0 + h
    return node(name, layer=LAYER_PRODUCT, components=[
        {"type": "ControlObject",
         "fields": {"layerMask": PRODUCT_MASK, "cacherFoyerAuDemmarage": True, "dragToMoveScript": ref(".:DragToMove"),
                    "WallFoyer": ref("WallFoyer"), "banc": ref("WallFoyer/BancDroite"),
                    "bancLeft": ref("WallFoyer/BancGauche")}},
        {"type": "DragToMove"},
        # What the rotation gesture's touch ray and the drag pick.
        {"type": "BoxCollider",
         "fields": {"center": vec(0, top / 2 * INNER, 0), "size": vec(w * INNER, top * INNER, d * INNER)}},
    ], children=[
        node("Modele", scale=(INNER, INNER, INNER), layer=LAYER_PRODUCT, children=parts),
        surround(built_in, h, w, d, top, opening, z_wall),
    ])


def preview(name, placement_name):
    """The browser shows the same model as the one placed."""
    return {"template": f"models/{placement_name}", "name": name}


def material(colour, metallic, glossiness):
    return {"shader": "Standard", "color": colour, "floats": {"_Metallic": metallic, "_Glossiness": glossiness}}


# ---------------------------------------------------------------------------------------------
# Output


def as_json(data):
    return compact_json(data, width=150)


def outputs():
    files = {}
    previews = {}
    first = None
    for where, rec in read_catalogue():
        install = asset_name(rec, "namePrefabInstallToLoad", where)
        shown = asset_name(rec, "namePrefabToLoad", where)
        path = MODELS / f"{install}.json"
        if path not in files:  # records that share an asset share its template
            files[path] = as_json(placement(install, rec, where))
        previews.setdefault(shown, install)
        first = first or install
    if first is None:
        raise CatalogueError(f"{CATALOGUE.relative_to(REPO)}: no record")
    previews.setdefault(START_PREVIEW, first)  # the browser starts on the first record
    for shown, install in previews.items():
        files[SHOWROOM / f"{shown}.json"] = as_json(preview(shown, install))
    for name, values in MATERIAL_FILES.items():
        files[MATERIALS / f"{name}.mat.json"] = as_json(material(*values))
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
    # The two template folders are this script's alone: a template no record names any more
    # is left over.
    left_over = sorted(p for folder in (MODELS, SHOWROOM) if folder.is_dir() for p in folder.glob("*.json")
                       if p not in files)
    return sync(files, left_over, args.check, pathlib.Path(__file__).name)


if __name__ == "__main__":
    sys.exit(main())
