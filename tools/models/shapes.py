"""The solids the stove models are made of, added to a glb.Primitive in the engine's space
(metres, y up, the front towards -z). Texture coordinates are in metres along each face, so a
material's tiling is per metre.
"""

import math

from glb import add, normalize, scale

SEGMENTS = 24  # round parts


def _axes(axis):
    """The two in-plane axes of a face across `axis`."""
    return [(1, 2), (0, 2), (0, 1)][axis]


def rounded_box(prim, center, size, radius, steps=2, openings=(), cavity=None):
    """A box with rounded edges and corners (`radius`, `steps` segments per quarter of a
    round). `openings` are holes in the front (-z) face, as (x0, x1, y0, y1, depth, through)
    relative to the centre: `depth` deep, walled with `cavity` (a primitive, the box's own by
    default) and closed at the back unless `through` (then the back face has the hole too)."""
    half = [s / 2 for s in size]
    radius = max(0.0, min(radius, 0.45 * min(size)))
    inner = [h - radius for h in half]
    cavity = cavity or prim
    for axis in range(3):
        u, v = _axes(axis)
        for sign in (-1, 1):
            normal = tuple(float(sign) if i == axis else 0.0 for i in range(3))
            cuts = [o for o in openings if axis == 2 and (sign == -1 or o[5])]
            coords = []
            for a in (u, v):
                c = [-half[a] + radius * i / steps for i in range(steps + 1)]
                c += [inner[a] + radius * i / steps for i in range(steps + 1)]
                for o in cuts:
                    c += list(o[0:2] if a == 0 else o[2:4])
                coords.append(sorted(set(round(x, 6) for x in c)))
            grid = []
            for cu in coords[0]:
                row = []
                for cv in coords[1]:
                    p = [0.0, 0.0, 0.0]
                    p[axis], p[u], p[v] = sign * half[axis], cu, cv
                    core = [max(-inner[i], min(inner[i], p[i])) for i in range(3)]
                    d = normalize([p[i] - core[i] for i in range(3)])
                    pos = [center[i] + core[i] + d[i] * radius for i in range(3)]
                    row.append(prim.vertex(pos, d, (cu, cv)))
                grid.append(row)
            # Cells inside a hole are left out.
            holes = set()
            for o in cuts:
                for i in range(len(coords[0]) - 1):
                    for j in range(len(coords[1]) - 1):
                        mu = (coords[0][i] + coords[0][i + 1]) / 2
                        mv = (coords[1][j] + coords[1][j + 1]) / 2
                        if o[0] < mu < o[1] and o[2] < mv < o[3]:
                            holes.add((i, j))
            for i in range(len(grid) - 1):
                for j in range(len(grid[i]) - 1):
                    if (i, j) in holes:
                        continue
                    a, b, c, d = grid[i][j], grid[i + 1][j], grid[i + 1][j + 1], grid[i][j + 1]
                    prim.triangle(a, b, c, normal)
                    prim.triangle(a, c, d, normal)
    for x0, x1, y0, y1, depth, through in openings:
        front = center[2] - half[2]
        back = center[2] + half[2] if through else front + depth
        cx, cy = center[0], center[1]
        box_walls(cavity, (cx + x0, cx + x1, cy + y0, cy + y1, front, back), closed=not through)


def box_walls(prim, extent, closed=True):
    """The inside of a hole in a front face: four walls facing inwards and, when `closed`, the
    back wall facing the front. extent = (x0, x1, y0, y1, z_front, z_back)."""
    x0, x1, y0, y1, zf, zb = extent
    walls = [
        ([(x0, y0, zf), (x0, y1, zf), (x0, y1, zb), (x0, y0, zb)], (1, 0, 0)),
        ([(x1, y0, zf), (x1, y0, zb), (x1, y1, zb), (x1, y1, zf)], (-1, 0, 0)),
        ([(x0, y0, zf), (x0, y0, zb), (x1, y0, zb), (x1, y0, zf)], (0, 1, 0)),
        ([(x0, y1, zf), (x1, y1, zf), (x1, y1, zb), (x0, y1, zb)], (0, -1, 0)),
    ]
    if closed:
        walls.append(([(x0, y0, zb), (x1, y0, zb), (x1, y1, zb), (x0, y1, zb)], (0, 0, -1)))
    for pts, n in walls:
        uvs = [(p[0] + p[2], p[1] + p[2]) if n[2] == 0 else (p[0], p[1]) for p in pts]
        prim.face(pts, n, uvs)


def box(prim, center, size):
    """A plain box with flat faces."""
    rounded_box(prim, center, size, 0.0, steps=1)


def tube(prim, base, outer, inner, height, axis=(0, 1, 0), segments=SEGMENTS, cap_bottom=False):
    """A round pipe from `base` along `axis` (a unit axis vector): outer wall, inner wall and
    the rim at its far end; closed at the near end when `cap_bottom`."""
    ax = normalize(axis)
    # Two unit vectors across the axis.
    side = normalize((ax[1], -ax[0], 0)) if abs(ax[2]) < 0.9 else (1.0, 0.0, 0.0)
    up = normalize((ax[1] * side[2] - ax[2] * side[1], ax[2] * side[0] - ax[0] * side[2],
                    ax[0] * side[1] - ax[1] * side[0]))
    top = add(base, scale(ax, height))
    ring = []
    for i in range(segments + 1):
        a = 2 * math.pi * i / segments
        ring.append(normalize(add(scale(side, math.cos(a)), scale(up, math.sin(a)))))
    for r, sign in ((outer, 1), (inner, -1)):
        if r <= 0:
            continue
        grid = []
        for i, d in enumerate(ring):
            u = i / segments * 2 * math.pi * r
            grid.append([prim.vertex(add(base, scale(d, r)), scale(d, sign), (u, 0)),
                         prim.vertex(add(top, scale(d, r)), scale(d, sign), (u, height))])
        prim.quad_grid(grid, None)
    # The rim, or the far end's disc for a solid rod.
    grid = []
    for d in ring:
        grid.append([prim.vertex(add(top, scale(d, inner)), ax), prim.vertex(add(top, scale(d, outer)), ax)])
    if inner > 0:
        prim.quad_grid(grid, ax)
    else:
        disc(prim, top, outer, ax, segments)
    if cap_bottom:
        disc(prim, base, outer, scale(ax, -1), segments)


def disc(prim, center, radius, normal, segments=SEGMENTS):
    n = normalize(normal)
    side = normalize((n[1], -n[0], 0)) if abs(n[2]) < 0.9 else (1.0, 0.0, 0.0)
    up = normalize((n[1] * side[2] - n[2] * side[1], n[2] * side[0] - n[0] * side[2], n[0] * side[1] - n[1] * side[0]))
    c = prim.vertex(center, n, (0.5, 0.5))
    ids = []
    for i in range(segments):
        a = 2 * math.pi * i / segments
        d = add(scale(side, math.cos(a)), scale(up, math.sin(a)))
        ids.append(prim.vertex(add(center, scale(d, radius)), n, (0.5 + 0.5 * math.cos(a), 0.5 + 0.5 * math.sin(a))))
    for i in range(segments):
        prim.triangle(c, ids[i], ids[(i + 1) % segments], n)


def rod(prim, base, radius, length, axis=(0, 1, 0), segments=12):
    """A solid round bar, closed at both ends."""
    tube(prim, base, radius, 0.0, length, axis, segments, cap_bottom=True)


def frustum(prim, base, r_bottom, r_top, height, segments=SEGMENTS, caps=True):
    """A round tapering column standing on `base` (y up)."""
    slope = (r_bottom - r_top) / height if height else 0.0
    grid = []
    for i in range(segments + 1):
        a = 2 * math.pi * i / segments
        d = (math.cos(a), 0.0, math.sin(a))
        n = normalize((d[0], slope, d[2]))
        u = i / segments * 2 * math.pi * r_bottom
        grid.append([prim.vertex(add(base, scale(d, r_bottom)), n, (u, 0)),
                     prim.vertex(add(base, (d[0] * r_top, height, d[2] * r_top)), n, (u, height))])
    prim.quad_grid(grid, None)
    if caps:
        disc(prim, add(base, (0, height, 0)), r_top, (0, 1, 0), segments)
        disc(prim, base, r_bottom, (0, -1, 0), segments)


def square_tube(prim, base, outer, inner, height):
    """A square collar standing on `base` (y up): outer and inner walls and the top rim."""
    bx, by, bz = base
    for half, sign in ((outer / 2, 1), (inner / 2, -1)):
        for n, corners in (((1, 0, 0), [(half, -half), (half, half)]), ((-1, 0, 0), [(-half, half), (-half, -half)]),
                           ((0, 0, 1), [(half, half), (-half, half)]), ((0, 0, -1), [(-half, -half), (half, -half)])):
            (x0, z0), (x1, z1) = corners
            pts = [(bx + x0, by, bz + z0), (bx + x1, by, bz + z1), (bx + x1, by + height, bz + z1),
                   (bx + x0, by + height, bz + z0)]
            prim.face(pts, scale(n, sign), [(0, 0), (outer, 0), (outer, height), (0, height)])
    o, i, y = outer / 2, inner / 2, by + height
    rim = (((-o, -o, o, -o), (-i, -i, i, -i)), ((o, -o, o, o), (i, -i, i, i)),
           ((o, o, -o, o), (i, i, -i, i)), ((-o, o, -o, -o), (-i, i, -i, -i)))
    for (ax0, az0, ax1, az1), (bx0, bz0, bx1, bz1) in rim:
        prim.face([(bx + ax0, y, bz + az0), (bx + ax1, y, bz + az1), (bx + bx1, y, bz + bz1), (bx + bx0, y, bz + bz0)],
                  (0, 1, 0))


def tapered_block(prim, bottom, top, y0, y1):
    """A block whose footprint narrows from `bottom` to `top` (each (x0, x1, z0, z1)) between
    two heights, with flat faces: a hood, a square leg."""
    bx0, bx1, bz0, bz1 = bottom
    tx0, tx1, tz0, tz1 = top
    lo = [(bx0, y0, bz0), (bx1, y0, bz0), (bx1, y0, bz1), (bx0, y0, bz1)]
    hi = [(tx0, y1, tz0), (tx1, y1, tz0), (tx1, y1, tz1), (tx0, y1, tz1)]
    for k in range(4):
        a, b = lo[k], lo[(k + 1) % 4]
        c, d = hi[(k + 1) % 4], hi[k]
        edge = (b[0] - a[0], 0.0, b[2] - a[2])
        rise = (d[0] - a[0], y1 - y0, d[2] - a[2])
        n = normalize((edge[1] * rise[2] - edge[2] * rise[1], edge[2] * rise[0] - edge[0] * rise[2],
                       edge[0] * rise[1] - edge[1] * rise[0]))
        mid = ((a[0] + c[0]) / 2, 0.0, (a[2] + c[2]) / 2)
        centre = ((bx0 + bx1) / 2, 0.0, (bz0 + bz1) / 2)
        if n[0] * (mid[0] - centre[0]) + n[2] * (mid[2] - centre[2]) < 0:
            n = scale(n, -1)
        length = math.hypot(edge[0], edge[2])
        prim.face([a, b, c, d], n, [(0, 0), (length, 0), (length, y1 - y0), (0, y1 - y0)])
    prim.face(hi, (0, 1, 0), [(p[0], p[2]) for p in hi])
    prim.face(lo, (0, -1, 0), [(p[0], p[2]) for p in lo])


def quad(prim, center, width, height, normal=(0, 0, -1)):
    """A flat rectangle facing `normal` (-z: the front; +y: up)."""
    cx, cy, cz = center
    w, h = width / 2, height / 2
    if normal[1] != 0:
        pts = [(cx - w, cy, cz - h), (cx + w, cy, cz - h), (cx + w, cy, cz + h), (cx - w, cy, cz + h)]
    else:
        pts = [(cx - w, cy - h, cz), (cx + w, cy - h, cz), (cx + w, cy + h, cz), (cx - w, cy + h, cz)]
    prim.face(pts, normal, [(0, 0), (1, 0), (1, 1), (0, 1)])
