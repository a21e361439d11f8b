"""Triangle meshes built in the engine's space and written as glTF 2.0 binary (.glb) files,
with the standard library only and the same bytes on every run.

The engine is left-handed, y up, a model's front towards -z; glTF is right-handed, y up, a
model's front towards +z. Meshes are built in the engine's space and mirrored in z on the way
out (positions, normals, tangents), with v turned upside down (glTF's v = 0 is the image's top
row); triangles keep their order, which is counter-clockwise from the front in both spaces
(platform/codecs/gltf_mesh.hpp reads them back the same way).

In the engine's left-handed space a triangle (a, b, c) faces the side n when
cross(b - a, c - a) . n < 0; `Primitive.face` orders its corners that way whatever order it is
given them in.
"""

import json
import math
import struct

FLOAT = 5126
UNSIGNED_SHORT = 5123
UNSIGNED_INT = 5125
UNSIGNED_BYTE = 5121
ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963


def r5(x):
    """Coordinates rounded before packing, so that the last bit of a sine never shows."""
    v = round(x, 5)
    return 0.0 if v == 0 else v


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def normalize(a):
    n = math.sqrt(dot(a, a))
    return (0.0, 1.0, 0.0) if n == 0 else (a[0] / n, a[1] / n, a[2] / n)


class Primitive:
    """Vertices and triangles drawn with one material slot."""

    def __init__(self):
        self.positions = []
        self.normals = []
        self.uvs = []
        self.indices = []

    def vertex(self, p, n, uv=(0.0, 0.0)):
        self.positions.append(tuple(r5(c) for c in p))
        self.normals.append(tuple(r5(c) for c in normalize(n)))
        self.uvs.append((r5(uv[0]), r5(uv[1])))
        return len(self.positions) - 1

    def triangle(self, a, b, c, facing):
        """Vertex indices a, b, c as a triangle whose front is towards `facing`."""
        pa, pb, pc = self.positions[a], self.positions[b], self.positions[c]
        if dot(cross(sub(pb, pa), sub(pc, pa)), facing) > 0:
            b, c = c, b
        self.indices += [a, b, c]

    def face(self, points, normal, uvs=None):
        """A flat convex polygon facing `normal`, its corners in order round its edge."""
        ids = [self.vertex(p, normal, uvs[i] if uvs else (0.0, 0.0)) for i, p in enumerate(points)]
        for i in range(1, len(ids) - 1):
            self.triangle(ids[0], ids[i], ids[i + 1], normal)

    def quad_grid(self, grid, facing):
        """Quads between the rows of a grid of vertex indices, each facing its corner's normals
        (`facing` is used where they disagree with the quad's side)."""
        for i in range(len(grid) - 1):
            for j in range(len(grid[i]) - 1):
                a, b, c, d = grid[i][j], grid[i + 1][j], grid[i + 1][j + 1], grid[i][j + 1]
                if None in (a, b, c, d):
                    continue
                corners = add(add(self.normals[a], self.normals[b]), add(self.normals[c], self.normals[d]))
                n = facing or normalize(corners)
                self.triangle(a, b, c, n)
                self.triangle(a, c, d, n)

    def bounds(self):
        lo = [min(p[i] for p in self.positions) for i in range(3)]
        hi = [max(p[i] for p in self.positions) for i in range(3)]
        return lo, hi


class Mesh:
    """A named mesh: one primitive per material slot, in slot order."""

    def __init__(self, name, slots=1):
        self.name = name
        self.primitives = [Primitive() for _ in range(slots)]

    def slot(self, i=0):
        return self.primitives[i]

    def bounds(self):
        """Centre and size of every primitive's vertices together."""
        lo, hi = [math.inf] * 3, [-math.inf] * 3
        for p in self.primitives:
            if not p.positions:
                continue
            a, b = p.bounds()
            lo = [min(lo[i], a[i]) for i in range(3)]
            hi = [max(hi[i], b[i]) for i in range(3)]
        return [(lo[i] + hi[i]) / 2 for i in range(3)], [hi[i] - lo[i] for i in range(3)]


class Skin:
    """Joints of a skinned mesh, in the engine's space: each vertex of the mesh's primitives
    lists up to four joints with their weights, and each joint its inverse bind matrix
    (column-major 4 x 4, engine space)."""

    def __init__(self, mesh, joint_names, inverse_binds, vertex_joints):
        self.mesh = mesh
        self.joint_names = joint_names
        self.inverse_binds = inverse_binds
        self.vertex_joints = vertex_joints  # per primitive, per vertex: [(joint, weight), ...]


def mirror_matrix(m):
    """S m S with S = diag(1, 1, -1, 1), column-major."""
    out = list(m)
    for c in range(4):
        for r in range(4):
            if (c == 2) != (r == 2):
                out[c * 4 + r] = -out[c * 4 + r]
    return out


class _Writer:
    def __init__(self):
        self.bin = bytearray()
        self.views = []
        self.accessors = []

    def accessor(self, data, component, count, kind, target, extra=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        self.views.append({"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data), "target": target})
        self.bin += data
        a = {"bufferView": len(self.views) - 1, "componentType": component, "count": count, "type": kind}
        if extra:
            a.update(extra)
        self.accessors.append(a)
        return len(self.accessors) - 1


def write_glb(meshes, skins=(), generator="dolvik tools"):
    """The .glb bytes of the meshes (each also a node of the default scene, named as it), with
    the skins given for some of them (their joints become nodes too)."""
    w = _Writer()
    json_meshes = []
    nodes = []
    skin_of = {id(s.mesh): s for s in skins}
    for mesh in meshes:
        skin = skin_of.get(id(mesh))
        prims = []
        for pi, p in enumerate(mesh.primitives):
            if not p.positions:
                continue
            gl_pos = [(x, y, r5(-z)) for x, y, z in p.positions]
            lo = [min(v[i] for v in gl_pos) for i in range(3)]
            hi = [max(v[i] for v in gl_pos) for i in range(3)]
            n = len(gl_pos)
            attrs = {
                "POSITION": w.accessor(b"".join(struct.pack("<3f", *v) for v in gl_pos), FLOAT, n, "VEC3", ARRAY_BUFFER,
                                       {"min": lo, "max": hi}),
                "NORMAL": w.accessor(b"".join(struct.pack("<3f", x, y, r5(-z)) for x, y, z in p.normals), FLOAT, n,
                                     "VEC3", ARRAY_BUFFER),
                "TEXCOORD_0": w.accessor(b"".join(struct.pack("<2f", u, r5(1 - v)) for u, v in p.uvs), FLOAT, n, "VEC2",
                                         ARRAY_BUFFER),
            }
            if skin:
                joints, weights = bytearray(), bytearray()
                for vj in skin.vertex_joints[pi]:
                    vj = (list(vj) + [(0, 0.0)] * 4)[:4]
                    joints += struct.pack("<4B", *(j for j, _ in vj))
                    weights += struct.pack("<4f", *(r5(wt) for _, wt in vj))
                attrs["JOINTS_0"] = w.accessor(bytes(joints), UNSIGNED_BYTE, n, "VEC4", ARRAY_BUFFER)
                attrs["WEIGHTS_0"] = w.accessor(bytes(weights), FLOAT, n, "VEC4", ARRAY_BUFFER)
            fmt, comp = ("<H", UNSIGNED_SHORT) if n < 65536 else ("<I", UNSIGNED_INT)
            idx = w.accessor(b"".join(struct.pack(fmt, i) for i in p.indices), comp, len(p.indices), "SCALAR",
                             ELEMENT_ARRAY_BUFFER)
            prims.append({"attributes": attrs, "indices": idx, "material": pi})
        json_meshes.append({"name": mesh.name, "primitives": prims})
        node = {"name": mesh.name, "mesh": len(json_meshes) - 1}
        nodes.append(node)
    json_skins = []
    for s in skins:
        first = len(nodes)
        for name, ibm in zip(s.joint_names, s.inverse_binds):
            # The joint's bind pose: its inverse bind matrix is a translation here, times a
            # factor (homogeneous w included) where a vertex sums the moves of several joints.
            c = ibm[15]
            nodes.append({"name": name, "translation": [r5(-ibm[12] / c), r5(-ibm[13] / c), r5(ibm[14] / c)]})
        ibm_data = b"".join(struct.pack("<16f", *(r5(c) for c in mirror_matrix(m))) for m in s.inverse_binds)
        json_skins.append({"joints": list(range(first, len(nodes))),
                           "inverseBindMatrices": w.accessor(ibm_data, FLOAT, len(s.inverse_binds), "MAT4", 0)})
        nodes[[m for m in meshes].index(s.mesh)]["skin"] = len(json_skins) - 1
    for a in w.accessors:  # a matrix accessor's view has no vertex target
        view = w.views[a["bufferView"]]
        if view["target"] == 0:
            del view["target"]
    materials = max((len(m.primitives) for m in meshes), default=1)
    doc = {
        "asset": {"version": "2.0", "generator": generator},
        "scene": 0,
        "scenes": [{"nodes": list(range(len(meshes)))}],
        "nodes": nodes,
        "meshes": json_meshes,
        # Placeholders: the engine draws each submesh with its renderer's material of that slot.
        "materials": [{"name": f"slot{i}"} for i in range(materials)],
        "accessors": w.accessors,
        "bufferViews": w.views,
        "buffers": [{"byteLength": len(w.bin)}],
    }
    if json_skins:
        doc["skins"] = json_skins
    text = json.dumps(doc, separators=(",", ":"), ensure_ascii=True).encode("ascii")
    text += b" " * (-len(text) % 4)
    binary = bytes(w.bin) + b"\0" * (-len(w.bin) % 4)
    total = 12 + 8 + len(text) + 8 + len(binary)
    return (struct.pack("<4sII", b"glTF", 2, total) + struct.pack("<I4s", len(text), b"JSON") + text +
            struct.pack("<I4s", len(binary), b"BIN\0") + binary)
