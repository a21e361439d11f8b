#!/usr/bin/python3
"""Writes the catalogue data of the app from the rows below, its single source:

    assets/catalogue/Catalogue.json            the records, description lines, deletion lists
    assets/Logos/<brand>.png                   the brand logos
    assets/Materials/Variants/<name>.mat.json  the colour-variant materials
    assets/ui/CatalogueThumbnails.json         the thumbnail template with its filters

    tools/catalogue/generate_catalogue.py            write them
    tools/catalogue/generate_catalogue.py --check    exit 1 when a committed file differs
                                                     from what this script writes

The format of the catalogue file is described in assets/catalogue/README.md. The output
depends on nothing but this file, so that running it again gives the same bytes.
"""

import argparse
import pathlib
import struct
import sys
import unicodedata
import zlib

REPO = pathlib.Path(__file__).resolve().parents[2]
ASSETS = REPO / "assets"

sys.path.insert(0, str(REPO / "tools"))
from generated_files import compact_json, sync  # noqa: E402

GROUPS = ["dolvik", "mirel", "ovra", "kesta"]
LIST_NAMES = {
    "dolvik": "catalogueModels",
    "mirel": "catalogueModelsMirel",
    "ovra": "catalogueModelsOvra",
    "kesta": "catalogueModelsKesta",
}
BRANDS = {"dolvik": "Dolvik", "mirel": "Mirel", "ovra": "Ovra", "kesta": "Kesta"}
# Records of each group whose description the app builds from its lines.
DESCRIBED = {"dolvik": 80, "mirel": 52, "ovra": 7, "kesta": 17}

# Kesta publishes its documents on its own site; the others under the deployment's web site.
KESTA_SITE = "https://www.kesta-chauffage.example"

# ---------------------------------------------------------------------------------------------
# Colour variants: material name -> (colour, metallic, glossiness).

MATERIALS = {
    "FonteNoire": ("#1E1E1E", 0.60, 0.35),
    "NoirMat": ("#262626", 0.20, 0.15),
    "GrisAnthracite": ("#3C4043", 0.30, 0.30),
    "BlancPur": ("#F2F2EE", 0.00, 0.60),
    "EmailIvoire": ("#EEE3C8", 0.00, 0.85),
    "EmailRougeBordeaux": ("#6E1423", 0.00, 0.85),
    "EmailVertAmande": ("#9DB58A", 0.00, 0.85),
    "EmailBleuNuit": ("#1F2A44", 0.00, 0.85),
    "EmailMajolique": ("#2E5E4E", 0.00, 0.85),
    "RougeCarmin": ("#9B1B30", 0.10, 0.50),
    "AcierBrosse": ("#A7A9AC", 0.90, 0.55),
    "Champagne": ("#C9B38A", 0.80, 0.60),
}

ENAMEL = ["FonteNoire", "EmailIvoire", "EmailRougeBordeaux", "EmailVertAmande", "EmailBleuNuit"]
MAJOLICA = ["FonteNoire", "EmailIvoire", "EmailMajolique"]
PAINT = ["NoirMat", "GrisAnthracite", "BlancPur"]
STEEL = ["NoirMat", "AcierBrosse", "Champagne"]
PELLET_COLOURS = ["BlancPur", "GrisAnthracite", "RougeCarmin"]

# ---------------------------------------------------------------------------------------------
# The rows. Kinds: wood_stove, wood_insert, fireplace, pellet_stove, pellet_insert, gas_stove,
# gas_insert. Each row: (kind, nameShort, nominal power in kW, options). Options:
#   long      the commercial name when it is not "<brand> <nameShort>"
#   colours   colour-variant materials, in button order
#   air       warm-air distribution to other rooms (pellet models)
#   tall      a tall body with a log store; soapstone: a heavy stone-clad body
#   noSheet   no web sheet published; noPdf: no PDF sheet
#   logs      log length in cm, when not the one of its size


def row(kind, short, power, **options):
    return {"kind": kind, "short": short, "power": power, **options}


DOLVIK = [
    row("wood_stove", "Bjørn 8", 8),
    row("wood_stove", "Bjørn 10", 10),
    row("wood_stove", "Bjørn 12", 12, colours=PAINT),
    row("wood_stove", "Bjørn 14", 14),
    row("wood_stove", "Fjell 6", 6),
    row("wood_stove", "Fjell 8", 8),
    row("wood_stove", "Fjell 10", 10),
    row("wood_stove", "Hytte 5", 5),
    row("wood_stove", "Hytte 7", 7),
    row("wood_stove", "Skog 9", 9),
    row("wood_stove", "Skog 11", 11),
    row("wood_stove", "Skog 13", 13),
    row("wood_stove", "Varde 7", 7),
    row("wood_stove", "Varde 9", 9),
    row("wood_stove", "Varde 9 Høy", 9, tall=True),
    row("wood_stove", "Lys 6", 6, colours=["NoirMat", "GrisAnthracite"]),
    row("wood_stove", "Lys 8", 8, colours=["NoirMat", "GrisAnthracite"]),
    row("wood_stove", "Tind 10", 10),
    row("wood_stove", "Tind 12", 12),
    row("wood_stove", "Elv 5", 5),
    row("wood_stove", "Elv 7", 7),
    row("wood_stove", "Elv 9", 9),
    row("wood_stove", "Nord 8", 8),
    row("wood_stove", "Nord 10", 10),
    row("wood_stove", "Nord 12", 12),
    row("wood_stove", "Vik 6", 6),
    row("wood_stove", "Vik 8", 8),
    row("wood_stove", "Stein 9", 9, soapstone=True),
    row("wood_stove", "Stein 11", 11, soapstone=True),
    row("wood_stove", "Ask 7", 7),
    row("wood_stove", "Bre 8", 8),
    row("wood_stove", "Bre 10", 10),
    row("wood_stove", "Ulv 6", 6, noPdf=True),
    row("wood_stove", "Ulv 8", 8, noPdf=True),
    row("wood_stove", "Rein 7", 7),
    row("wood_stove", "Rein 9", 9),
    row("wood_stove", "Mose 5", 5, noSheet=True),
    row("wood_stove", "Mose 6", 6, noSheet=True),
    row("wood_stove", "Fjord 8", 8, tall=True),
    row("wood_stove", "Fjord 10", 10, tall=True),
    row("wood_stove", "Fjord 12", 12, tall=True),
    row("wood_stove", "Hav 9", 9),
    row("wood_stove", "Hav 11", 11),
    row("wood_stove", "Lyng 6", 6),
    row("wood_insert", "DØ 45", 7, long="Dolvik DØ 45 Insert"),
    row("wood_insert", "DØ 45 P", 7, long="Dolvik DØ 45 Panorama Insert"),
    row("wood_insert", "DØ 55", 9, long="Dolvik DØ 55 Insert"),
    row("wood_insert", "DØ 55 P", 9, long="Dolvik DØ 55 Panorama Insert"),
    row("wood_insert", "DØ 65", 11, long="Dolvik DØ 65 Insert"),
    row("wood_insert", "DØ 65 P", 11, long="Dolvik DØ 65 Panorama Insert"),
    row("wood_insert", "DØ 75", 12, long="Dolvik DØ 75 Insert"),
    row("wood_insert", "DØ 75 H", 12, long="Dolvik DØ 75 Hjørne Insert"),
    row("wood_insert", "DØ 85", 14, long="Dolvik DØ 85 Insert"),
    row("wood_insert", "DØ 85 T", 14, long="Dolvik DØ 85 Tosidig Insert"),
    row("fireplace", "Peis 80", 8),
    row("fireplace", "Peis 100", 10),
    row("fireplace", "Peis 120", 12),
    row("fireplace", "Peis 140", 14),
    row("fireplace", "Peis 100 Hjørne", 10),
    row("fireplace", "Peis 120 Tosidig", 12),
    row("pellet_stove", "Glo 6", 6, colours=PELLET_COLOURS),
    row("pellet_stove", "Glo 8", 8, colours=PELLET_COLOURS),
    row("pellet_stove", "Glo 10", 10),
    row("pellet_stove", "Glo 8 Slim", 8),
    row("pellet_stove", "Ild 7", 7),
    row("pellet_stove", "Ild 9", 9),
    row("pellet_stove", "Ild 11 Air", 11, air=True),
    row("pellet_stove", "Ild 13 Air", 13, air=True),
    row("pellet_stove", "Varme 9", 9),
    row("pellet_stove", "Varme 12 Air", 12, air=True),
    row("pellet_insert", "GI 8", 8, long="Dolvik Glo 8 Insert"),
    row("pellet_insert", "GI 10", 10, long="Dolvik Glo 10 Insert"),
    row("gas_stove", "Flamme 5 G", 5),
    row("gas_stove", "Flamme 7 G", 7),
    row("gas_stove", "Flamme 9 G", 9),
    row("gas_stove", "Låg 6 G", 6),
    row("gas_stove", "Låg 8 G", 8),
    row("gas_insert", "DØ 55 G", 8, long="Dolvik DØ 55 Gas Insert"),
    row("gas_insert", "DØ 65 G", 9, long="Dolvik DØ 65 Gas Insert"),
    row("gas_insert", "DØ 75 G", 11, long="Dolvik DØ 75 Gas Insert"),
]

MIREL = [
    row("wood_stove", "310", 6, noSheet=True),
    row("wood_stove", "312", 7, noSheet=True),
    row("wood_stove", "320", 7),
    row("wood_stove", "325", 8),
    row("wood_stove", "330", 8),
    row("wood_stove", "340", 9),
    row("wood_stove", "350", 9),
    row("wood_stove", "360", 10),
    row("wood_stove", "365", 10),
    row("wood_stove", "370", 11),
    row("wood_stove", "380", 12),
    row("wood_stove", "390", 13),
    row("wood_stove", "58-1", 6, long="Mirel 58-1 Fonte", colours=MAJOLICA),
    row("wood_stove", "58-3", 8, long="Mirel 58-3 Fonte", colours=MAJOLICA),
    row("wood_stove", "58-5", 10, long="Mirel 58-5 Fonte", colours=MAJOLICA),
    row("wood_stove", "58-7", 12, long="Mirel 58-7 Fonte"),
    row("wood_stove", "740", 9, long="Mirel 740 Émaillé", colours=ENAMEL),
    row("wood_stove", "740 P", 9, long="Mirel 740 Panoramique", colours=ENAMEL),
    row("wood_stove", "410", 6),
    row("wood_stove", "420", 7),
    row("wood_stove", "430", 7),
    row("wood_stove", "440", 8),
    row("wood_stove", "450", 8, tall=True),
    row("wood_stove", "460", 9),
    row("wood_stove", "470", 9, tall=True),
    row("wood_stove", "480", 10),
    row("wood_stove", "490", 11),
    row("wood_stove", "495", 12),
    row("wood_stove", "500", 14),
    row("wood_insert", "F700", 8, long="Mirel Foyer F700"),
    row("wood_insert", "F700 V", 8, long="Mirel Foyer F700 Vision"),
    row("wood_insert", "F750", 9, long="Mirel Foyer F750"),
    row("wood_insert", "F800", 11, long="Mirel Foyer F800"),
    row("wood_insert", "F850", 12, long="Mirel Foyer F850"),
    row("wood_insert", "F900", 14, long="Mirel Foyer F900"),
    row("fireplace", "C1000", 10, long="Mirel Cheminée C1000"),
    row("fireplace", "C1100", 11, long="Mirel Cheminée C1100"),
    row("fireplace", "C1200", 13, long="Mirel Cheminée C1200"),
    row("pellet_stove", "P 06", 6, long="Mirel Granulés P 06"),
    row("pellet_stove", "P 08", 8, long="Mirel Granulés P 08"),
    row("pellet_stove", "P 08 S", 8, long="Mirel Granulés P 08 Slim"),
    row("pellet_stove", "P 10", 10, long="Mirel Granulés P 10"),
    row("pellet_stove", "P 12", 12, long="Mirel Granulés P 12"),
    row("pellet_stove", "P 10 Air", 10, long="Mirel Granulés P 10 Air", air=True),
    row("pellet_stove", "P 12 Air", 12, long="Mirel Granulés P 12 Air", air=True),
    row("pellet_stove", "P 14 Air", 14, long="Mirel Granulés P 14 Air", air=True),
    row("pellet_insert", "PI 08", 8, long="Mirel Insert Granulés PI 08"),
    row("pellet_insert", "PI 10", 10, long="Mirel Insert Granulés PI 10"),
    row("gas_stove", "G 405", 5, long="Mirel Gaz G 405"),
    row("gas_stove", "G 410", 6, long="Mirel Gaz G 410"),
    row("gas_stove", "G 415", 7, long="Mirel Gaz G 415"),
    row("gas_stove", "G 420", 8, long="Mirel Gaz G 420"),
]

OVRA = [
    row("wood_insert", "Linea 80", 9, long="Ovra Linea 80"),
    row("wood_insert", "Linea 100", 11, long="Ovra Linea 100"),
    row("gas_insert", "Linea 120 G", 10, long="Ovra Linea 120 Gas"),
    row("wood_stove", "Cubo 60", 7, colours=STEEL),
    row("gas_stove", "Cubo 60 G", 6, long="Ovra Cubo 60 Gas", colours=STEEL),
    row("wood_stove", "Arco 90", 8),
    row("wood_stove", "Torre 45", 6, tall=True),
]

KESTA = [
    row("pellet_stove", "Nova 7", 7),
    row("pellet_stove", "Nova 9", 9, colours=PELLET_COLOURS),
    row("pellet_stove", "Nova 11", 11),
    row("pellet_stove", "Nova 9 Air", 9, air=True),
    row("pellet_stove", "Nova 11 Air", 11, air=True),
    row("pellet_stove", "Duo 9", 9),
    row("wood_stove", "Sol 6", 6),
    row("wood_stove", "Sol 8", 8),
    row("wood_stove", "Sol 10", 10),
    row("wood_stove", "Sol 8 Vision", 8),
    row("wood_stove", "Kub 7", 7),
    row("wood_stove", "Kub 9", 9),
    row("wood_stove", "Ronde 8", 8),
    row("wood_insert", "Iso 55", 8, long="Kesta Iso 55 Insert"),
    row("wood_insert", "Iso 65", 10, long="Kesta Iso 65 Insert"),
    row("wood_insert", "Iso 75", 12, long="Kesta Iso 75 Insert"),
    row("pellet_insert", "Iso 65 P", 9, long="Kesta Iso 65 Insert Granulés"),
]

ROWS = {"dolvik": DOLVIK, "mirel": MIREL, "ovra": OVRA, "kesta": KESTA}

GAS = ["Flamme 5 G", "Flamme 7 G", "Flamme 9 G", "Låg 6 G", "Låg 8 G", "DØ 55 G", "DØ 65 G", "DØ 75 G",
       "G 405", "G 410", "G 415", "G 420", "Linea 120 G", "Cubo 60 G"]

# The names the browser passes over, per range. The thumbnails hidden per range are the
# thumbnails of the same models (France's also for Germany and Italia, Norway's also for Sweden
# and England).
DELETIONS = {
    # Nordic cabin and soapstone models, certified for the Nordic market only.
    "deleteModelsName_FRANCE": ["Hytte 5", "Hytte 7", "Stein 9", "Stein 11", "Mose 5"],
    # Models without EPA certification, and the inserts sold in Europe only.
    "deleteModelsName_US": ["310", "312", "320", "325", "Mose 5", "Mose 6", "GI 8", "GI 10", "PI 08", "PI 10",
                            "DØ 55 G", "DØ 65 G", "DØ 75 G"],
    # The largest models, outside the Spanish range.
    "deleteModelsName_SPAIN": ["Bjørn 14", "Tind 12", "Nord 12", "Peis 140", "Fjord 12", "P 14 Air"],
    # Older cast-iron models that do not meet the German emission stage.
    "deleteModelsName_Germany": ["310", "312", "320", "58-1", "C1000"],
    # No gas model is sold in Norway or Sweden.
    "deleteModelsName_Norway": GAS,
}
THUMBNAIL_LISTS = {
    "models_France": "deleteModelsName_FRANCE",
    "models_US": "deleteModelsName_US",
    "models_Spain": "deleteModelsName_SPAIN",
    "models_Norvege": "deleteModelsName_Norway",
}

# ---------------------------------------------------------------------------------------------
# Records


def ascii_fold(text):
    text = text.replace("Ø", "O").replace("ø", "o").replace("Æ", "AE").replace("æ", "ae")
    return unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode("ascii")


def asset_name(brand, short):
    words = ascii_fold(short).replace("-", " _ ").split()
    return brand + "".join(w[:1].upper() + w[1:] for w in words)


def web_slug(short):
    folded = ascii_fold(short).lower()
    return "-".join("".join(c if c.isalnum() else " " for c in folded).split())


def number(x):
    """A decimal without a trailing ".0"."""
    x = round(x, 1)
    return str(int(x)) if x == int(x) else f"{x:.1f}"


def round_to(x, step):
    return int(step * round(x / step))


KIND_WORDS = {
    "wood_stove": "poêle à bois",
    "wood_insert": "insert à bois",
    "fireplace": "foyer cheminée bois",
    "pellet_stove": "poêle à granulés",
    "pellet_insert": "insert à granulés",
    "gas_stove": "poêle à gaz",
    "gas_insert": "insert à gaz",
}


def description_lines(group, r, index):
    kind, p = r["kind"], r["power"]
    lines = [["capacite", f" {round_to(p * 12, 10)} - {round_to(p * 28, 10)} m3"],
             ["PUISSANCE", f"{number(p * 0.5)} - {number(p)} - {number(p * 1.3)} kW"]]
    wave = index % 5  # small differences between neighbouring models
    sign = ["Ø"] if group == "kesta" else []
    if kind.startswith("wood") or kind == "fireplace":
        lines.append(["RENDEMENT", f"{78 + wave} %"])
        lines.append(["EMISSION DE CO", f"0.{8 + wave:02d} %"])
        logs = r.get("logs", 33 if p <= 6 else 40 if p <= 8 else 50 if p <= 11 else 60)
        lines.append(["BÛCHES", f"{logs} cm", *sign])
        lines.append(["SORTIE CONDUIT", "180 mm" if p >= 12 and kind != "wood_stove" else "150 mm"])
        lines.append(["PRISE DAIR", "125 mm" if p >= 12 else "100 mm"])
        lines.append(["SORTIE DE CONDUIT", "dessus ou arrière" if kind == "wood_stove" else "dessus"])
    elif kind.startswith("pellet"):
        lines.append(["RENDEMENT", f"{88 + wave % 4} %"])
        lines.append(["EMISSION DE CO", f"0.0{1 + wave % 2} %"])
        lines.append(["VOLUME DU RESERVOIR", f"{round_to(10 + p * 1.6, 1)} kg"])
        lines.append(["CONSOMMATION HORAIRE", f"{number(p * 0.5 * 0.21)} - {number(p * 1.3 * 0.21)} kg/h", *sign])
        lines.append(["SORTIE CONDUIT", "80 mm"])
        if kind == "pellet_insert":
            lines.append(["SORTIE CONDUITc", "80/125 mm"])
        lines.append(["PRISE DAIR", "50 mm"])
        lines.append(["SORTIE DE CONDUIT", "dessus ou arrière" if kind == "pellet_stove" else "dessus"])
    else:  # gas: a balanced flue draws its air through the outer pipe
        lines.append(["RENDEMENT", f"{82 + wave} %"])
        lines.append(["EMISSION DE CO", "0.01 %"])
        lines.append(["SORTIE CONDUITb", "100/150 mm"])
        lines.append(["SORTIE DE CONDUIT", "dessus ou arrière" if kind == "gas_stove" else "dessus"])
    lines.append(["POIDS APPROX.", f"{weight(r)} kg"])
    lines.append(["DIMENSIONS (HxLxP)", dimensions(r)])
    if r.get("air"):
        lines.append(["DistributionAirchaud"])
    return lines


def weight(r):
    kind, p = r["kind"], r["power"]
    w = {"wood_stove": 20 + 11 * p, "wood_insert": 30 + 9 * p, "fireplace": 80 + 14 * p, "pellet_stove": 45 + 7 * p,
         "pellet_insert": 50 + 7 * p, "gas_stove": 40 + 8 * p, "gas_insert": 45 + 7 * p}[kind]
    if r.get("soapstone"):
        w *= 2.2
    if r.get("tall"):
        w += 35
    return round_to(w, 5)


def dimensions(r):
    kind, p = r["kind"], r["power"]
    if kind == "wood_stove":
        h, w, d = 760 + 25 * p, 400 + 14 * p, 360 + 9 * p
        if r.get("tall"):
            h += 420
    elif kind in ("wood_insert", "gas_insert", "pellet_insert"):
        h, w, d = 480 + 12 * p, 560 + 28 * p, 400 + 6 * p
    elif kind == "fireplace":
        h, w, d = 1200 + 20 * p, 800 + 45 * p, 500 + 10 * p
    elif kind == "pellet_stove":
        h, w, d = 900 + 18 * p, 440 + 8 * p, 480 + 6 * p
    else:
        h, w, d = 700 + 25 * p, 480 + 15 * p, 380 + 5 * p
    return f"{round_to(h, 5)} x {round_to(w, 5)} x {round_to(d, 5)} mm"


def addresses(group, r):
    brand = BRANDS[group].lower()
    slug = web_slug(r["short"])
    if group == "kesta":
        sheet = f"{KESTA_SITE}/modeles/{slug}"
        pdf = f"{KESTA_SITE}/documents/{slug}.pdf"
        exploded = ""
    else:
        sheet = f"produits/{brand}/{slug}"
        pdf = f"documents/fiches/{brand}-{slug}.pdf"
        exploded = f"documents/vues-eclatees/{brand}-{slug}.pdf" if r["kind"] != "gas_stove" and group != "ovra" else ""
    if r.get("noSheet"):
        sheet = ""
    if r.get("noPdf"):
        pdf = ""
    return sheet, pdf, exploded


def record(group, r, index, ident):
    kind, short = r["kind"], r["short"]
    brand = BRANDS[group]
    long_name = r.get("long", f"{brand} {short}")
    asset = asset_name(brand, short)
    sheet, pdf, exploded = addresses(group, r)
    search = f"{KIND_WORDS[kind]} {brand}"
    if ascii_fold(short) != short:
        search += " " + ascii_fold(short)
    search += " " + short
    colours = r.get("colours", [])
    rec = {
        "id": ident,
        "nameShort": short,
        "nameLong": long_name,
        "referenceSearch": search.lower(),
        "namePrefabToLoad": asset,
        "namePrefabInstallToLoad": asset,
        "vignettePath": f"Vignettes/{brand}/{asset}",
        "ficheWeb": bool(sheet),
        "adresseFicheWeb": sheet,
        "adressePDF": pdf,
        "adresseVueEclatePDF": exploded,
    }
    # Only what differs from the defaults.
    if colours:
        rec["hasMultipleColor"] = True
    if kind.startswith("gas"):
        rec["hasAirButton"] = False
    if kind in ("wood_insert", "pellet_insert", "gas_insert", "fireplace"):
        rec["hasButtonHabillage"] = True
    if kind == "fireplace":
        rec["hasRaccordButton"] = False  # the flue runs inside the surround
    if kind.startswith("pellet"):
        rec["isPeletModel"] = True
    rec["gamme"] = group
    rec["logoGamme"] = {"asset": f"Logos/{brand}"}
    if colours:
        rec["colorModelVignette"] = [MATERIALS[c][0] for c in colours]
        rec["modelMaterial"] = [{"asset": f"Materials/Variants/{c}"} for c in colours]
    if index < DESCRIBED[group]:
        rec["descriptionLines"] = description_lines(group, r, index)
    return rec


def categories(kind):
    """The ButtonMarked flags of a thumbnail."""
    return {
        "poelebois": kind in ("wood_stove", "wood_insert"),
        "poelegranule": kind.startswith("pellet"),
        "poelegaz": kind.startswith("gas"),
        "cheminee": kind in ("wood_insert", "pellet_insert", "gas_insert", "fireplace"),
    }


def check_rows():
    names = [r["short"] for g in GROUPS for r in ROWS[g]]
    duplicates = sorted({n for n in names if names.count(n) > 1})
    if duplicates:
        sys.exit(f"nameShort used twice: {duplicates}")
    for g in GROUPS:
        if len(ROWS[g]) < DESCRIBED[g]:
            sys.exit(f"{g}: {len(ROWS[g])} rows, at least {DESCRIBED[g]} needed")
    for list_name, deleted in DELETIONS.items():
        unknown = [n for n in deleted if n not in names]
        if unknown:
            sys.exit(f"{list_name} names no row: {unknown}")
    for g in GROUPS:
        for r in ROWS[g]:
            if r["kind"] not in KIND_WORDS:
                sys.exit(f"{r['short']}: unknown kind {r['kind']}")
            if r.get("air") and not r["kind"].startswith("pellet"):
                sys.exit(f"{r['short']}: only pellet models distribute warm air")
            for c in r.get("colours", []):
                if c not in MATERIALS:
                    sys.exit(f"{r['short']}: unknown material {c}")


def catalogue():
    out = {name: list(names) for name, names in DELETIONS.items()}
    ident = 1
    for g in GROUPS:
        records = []
        for i, r in enumerate(ROWS[g]):
            records.append(record(g, r, i, ident))
            ident += 1
        out[LIST_NAMES[g]] = records
    return out


# ---------------------------------------------------------------------------------------------
# Materials


def material(name):
    colour, metallic, gloss = MATERIALS[name]
    return {"shader": "Standard", "color": colour, "floats": {"_Metallic": metallic, "_Glossiness": gloss}}


# ---------------------------------------------------------------------------------------------
# Logos: the brand name in block letters on the brand's colour.

LOGO_COLOURS = {
    "Dolvik": ((139, 30, 30), (250, 246, 240)),
    "Mirel": ((31, 58, 95), (235, 240, 248)),
    "Ovra": ((43, 43, 43), (214, 180, 106)),
    "Kesta": ((46, 125, 50), (245, 250, 245)),
}

FONT = {  # 5 x 7, rows top to bottom
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
}

LOGO_W, LOGO_H, SCALE = 128, 48, 3


def logo_pixels(brand):
    background, ink = LOGO_COLOURS[brand]
    pixels = [[(*background, 255) for _ in range(LOGO_W)] for _ in range(LOGO_H)]
    text = brand.upper()
    text_w = (len(text) * 6 - 1) * SCALE
    x0, y0 = (LOGO_W - text_w) // 2, (LOGO_H - 7 * SCALE) // 2
    for n, letter in enumerate(text):
        for row_i, bits in enumerate(FONT[letter]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            pixels[y0 + row_i * SCALE + dy][x0 + (n * 6 + col) * SCALE + dx] = (*ink, 255)
    for x in range(LOGO_W):  # a rule under the name
        for y in (LOGO_H - 6, LOGO_H - 5):
            pixels[y][x] = (*ink, 255)
    return pixels


def png(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(c for px in line for c in px) for line in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


# ---------------------------------------------------------------------------------------------
# The thumbnail template

THUMB = 150  # pixels, square
GAP = 10


def thumbnail(group, r, index):
    return {
        "name": f"Vignette{index:02d}",
        "layer": 5,
        "position": [index * (THUMB + GAP), 0, 0],
        "components": [
            {"type": "UIRect", "fields": {"sizeDelta": [THUMB, THUMB]}},
            {"type": "Image", "fields": {"color": "#FFFFFF"}},
            {"type": "Button"},
            {"type": "ButtonMarked", "fields": categories(r["kind"])},
        ],
        "children": [
            {"name": "image", "layer": 5, "position": [0, 15, 0],
             "components": [{"type": "UIRect", "fields": {"sizeDelta": [THUMB - 20, THUMB - 50]}},
                            {"type": "Image", "fields": {"raycastTarget": False}}]},
            {"name": "Text", "layer": 5, "position": [0, -(THUMB // 2) + 18, 0],
             "components": [{"type": "UIRect", "fields": {"sizeDelta": [THUMB - 10, 30]}},
                            {"type": "Text", "fields": {"text": r["short"], "fontSize": 18,
                                                        "alignment": "middleCenter", "raycastTarget": False}}]},
        ],
    }


def container_name(group):
    return "ContainerBouton" + BRANDS[group]


def thumbnails():
    where = {}  # nameShort -> path from the template root
    containers = []
    for row_i, g in enumerate(GROUPS):
        buttons = []
        for i, r in enumerate(ROWS[g]):
            buttons.append(thumbnail(g, r, i))
            where[r["short"]] = f"{container_name(g)}/Vignette{i:02d}"
        containers.append({
            "name": container_name(g),
            "layer": 5,
            # The browser opens on the first group and shows the others as the user cycles.
            "active": row_i == 0,
            "position": [0, -row_i * (THUMB + 2 * GAP), 0],
            "components": [{"type": "UIRect", "fields": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                                                         "sizeDelta": [len(buttons) * (THUMB + GAP), THUMB]}}],
            "children": buttons,
        })

    def refs(names):
        return [{"ref": where[n]} for n in names]

    def of_category(flag):
        return refs([r["short"] for g in GROUPS for r in ROWS[g] if categories(r["kind"])[flag]])

    every = [r["short"] for g in GROUPS for r in ROWS[g]]
    fields = {"containerButton": {"ref": "."}}
    for list_name, deletion in THUMBNAIL_LISTS.items():
        fields[list_name] = refs(DELETIONS[deletion])
    fields["allButton"] = refs(every)
    fields["allButtonBois"] = of_category("poelebois")
    fields["allButtonGranules"] = of_category("poelegranule")
    fields["allButtonGaz"] = of_category("poelegaz")
    fields["allButtonCheminee"] = of_category("cheminee")
    return {
        "name": "CatalogueThumbnails",
        "layer": 5,
        "components": [
            {"type": "UIRect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
            {"type": "TriageButtonCountry", "fields": fields},
        ],
        "children": containers,
    }


# ---------------------------------------------------------------------------------------------


def as_json(data):
    return compact_json(data, width=100)


def outputs():
    check_rows()
    files = {
        ASSETS / "catalogue" / "Catalogue.json": as_json(catalogue()),
        ASSETS / "ui" / "CatalogueThumbnails.json": as_json(thumbnails()),
    }
    for brand in BRANDS.values():
        files[ASSETS / "Logos" / f"{brand}.png"] = png(logo_pixels(brand))
    for name in MATERIALS:
        files[ASSETS / "Materials" / "Variants" / f"{name}.mat.json"] = as_json(material(name))
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()

    files = outputs()
    # The variant materials are all written here: one no row uses any more is left over.
    variants = ASSETS / "Materials" / "Variants"
    left_over = sorted(p for p in variants.glob("*.mat.json") if p not in files) if variants.is_dir() else []
    return sync(files, left_over, args.check, pathlib.Path(__file__).name)


if __name__ == "__main__":
    sys.exit(main())
