#!/usr/bin/env python3
"""Writes the demo assets of scenorama/assets: models (.dae, .wrl), their textures and nothing else.

The models are simple solids made here (no third-party artwork), Y-up, in metres. Run it from
anywhere; it rewrites the files below scenorama/assets/ObjectLibrary. The shaders in
scenorama/assets/Assets are written by hand.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
LIB = os.path.join(HERE, "ObjectLibrary")
MAKER = os.path.join(LIB, "Varnholt Objects", "advanced")
CUSTOMER = os.path.join(LIB, "Customer_Objects")


# ---- images ---------------------------------------------------------------------------------

def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), 0..255."""
    rows = b""
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row += bytes(pixel(x, y))
        rows += bytes(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def noise(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return (h >> 24) & 0xFF


def asphalt(x, y):
    v = 70 + noise(x, y, 1) % 30
    return (v, v, v + 4, 255)


def lane_decal(x, y):
    # Dashed centre line and solid edge lines across u (x); v (y) runs along the road.
    edge = x < 3 or x > 60
    centre = 30 <= x <= 33 and (y % 32) < 18
    return (240, 240, 235, 255) if edge or centre else (0, 0, 0, 0)


def batter(x, y):
    a = 90 if noise(x // 4, y // 4, 7) > 200 else 0
    return (40, 35, 30, a)


def grass(x, y):
    g = 110 + noise(x, y, 3) % 40
    return (60, g, 45, 255)


# ---- geometry -------------------------------------------------------------------------------

class Mesh:
    def __init__(self):
        self.positions = []
        self.normals = []
        self.uvs = []
        self.triangles = []  # index triples into positions/normals/uvs (shared index)

    def quad(self, a, b, c, d, uv=((0, 0), (1, 0), (1, 1), (0, 1))):
        n = normal(a, b, c)
        base = len(self.positions)
        for p, t in zip((a, b, c, d), uv):
            self.positions.append(p)
            self.normals.append(n)
            self.uvs.append(t)
        self.triangles += [(base, base + 1, base + 2), (base, base + 2, base + 3)]


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def normal(a, b, c):
    u, v = sub(b, a), sub(c, a)
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(x * x for x in n)) or 1.0
    return tuple(x / length for x in n)


def box(mesh, x0, y0, z0, x1, y1, z1):
    p = lambda x, y, z: (x, y, z)
    mesh.quad(p(x0, y0, z1), p(x1, y0, z1), p(x1, y1, z1), p(x0, y1, z1))  # +z
    mesh.quad(p(x1, y0, z0), p(x0, y0, z0), p(x0, y1, z0), p(x1, y1, z0))  # -z
    mesh.quad(p(x1, y0, z1), p(x1, y0, z0), p(x1, y1, z0), p(x1, y1, z1))  # +x
    mesh.quad(p(x0, y0, z0), p(x0, y0, z1), p(x0, y1, z1), p(x0, y1, z0))  # -x
    mesh.quad(p(x0, y1, z1), p(x1, y1, z1), p(x1, y1, z0), p(x0, y1, z0))  # +y
    mesh.quad(p(x0, y0, z0), p(x1, y0, z0), p(x1, y0, z1), p(x0, y0, z1))  # -y
    return mesh


def cylinder_z(mesh, radius, z0, z1, segments=16):
    """A closed cylinder around the z axis (a wheel: the axle is z)."""
    ring = [(radius * math.cos(2 * math.pi * i / segments), radius * math.sin(2 * math.pi * i / segments))
            for i in range(segments)]
    for i in range(segments):
        (xa, ya), (xb, yb) = ring[i], ring[(i + 1) % segments]
        mesh.quad((xa, ya, z1), (xa, ya, z0), (xb, yb, z0), (xb, yb, z1))
        mesh.quad((0, 0, z1), (xa, ya, z1), (xb, yb, z1), (0, 0, z1))
        mesh.quad((0, 0, z0), (xb, yb, z0), (xa, ya, z0), (0, 0, z0))
    # Drop the degenerate second triangle of every cap quad.
    mesh.triangles = [t for t in mesh.triangles
                      if len({mesh.positions[i] for i in t}) == 3]
    return mesh


def moved(mesh, dx, dy, dz):
    """The mesh moved by (dx, dy, dz)."""
    mesh.positions = [(x + dx, y + dy, z + dz) for x, y, z in mesh.positions]
    return mesh


def plane_y(mesh, x0, z0, x1, z1, y, u_repeat, v_repeat):
    mesh.quad((x0, y, z1), (x1, y, z1), (x1, y, z0), (x0, y, z0),
              uv=((0, 0), (u_repeat, 0), (u_repeat, v_repeat), (0, v_repeat)))
    return mesh


def course_road(straight=60.0, lane_radius=12.0, lane_offset=1.75, width=7.0, step=2.0):
    """The oval road of the demo course, in the scene's frame (x, y) on the ground: the middle of
    the road runs along +x on y = 0 from x = -straight/2 to +straight/2, turns right round
    (straight/2, -r) with r = lane_radius + lane_offset, runs back along -x and turns right again.
    A strip of quads from the inner edge to the outer one; u across the road, v along it."""
    r = lane_radius + lane_offset
    half = straight / 2.0
    # The middle line as points (x, y) with their left-hand normal (towards the oval's outside).
    points = []
    n = int(round(straight / step))
    for i in range(n):
        points.append((-half + straight * i / n, 0.0, 0.0, 1.0))
    bend = int(round(math.pi * r / step))
    for i in range(bend):
        a = math.pi * i / bend
        points.append((half + r * math.sin(a), -r + r * math.cos(a), math.sin(a), math.cos(a)))
    for i in range(n):
        points.append((half - straight * i / n, -2.0 * r, 0.0, -1.0))
    for i in range(bend):
        a = math.pi * i / bend
        points.append((-half - r * math.sin(a), -r - r * math.cos(a), -math.sin(a), -math.cos(a)))
    points.append(points[0])
    mesh = Mesh()
    height = 0.02
    travelled = 0.0
    for (x0, y0, nx0, ny0), (x1, y1, nx1, ny1) in zip(points, points[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        v0, v1 = travelled / 4.0, (travelled + length) / 4.0
        travelled += length
        w = width / 2.0
        # Scene (x, y, z) is model (x, z, -y).
        left0 = (x0 + w * nx0, height, -(y0 + w * ny0))
        right0 = (x0 - w * nx0, height, -(y0 - w * ny0))
        left1 = (x1 + w * nx1, height, -(y1 + w * ny1))
        right1 = (x1 - w * nx1, height, -(y1 - w * ny1))
        # Counter-clockwise seen from above (+y in the model): the face points up.
        mesh.quad(right0, right1, left1, left0, uv=((1, v0), (1, v1), (0, v1), (0, v0)))
    return mesh


# ---- COLLADA --------------------------------------------------------------------------------

def fmt(values):
    return " ".join(("%.6g" % v) for v in values)


def collada(path, parts, attributes, images=()):
    """parts: list of dicts with name, mesh, color or image, shader, textures (unit -> file)."""
    out = []
    w = out.append
    w('<?xml version="1.0" encoding="utf-8"?>')
    w('<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">')
    w('  <asset><contributor><authoring_tool>Kinetra demo assets</authoring_tool></contributor>')
    w('    <unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>')
    if images:
        w('  <library_images>')
        for image in images:
            w('    <image id="%s-image"><init_from>%s</init_from></image>' % (image[:-4], image))
        w('  </library_images>')
    w('  <library_effects>')
    for part in parts:
        name = part["name"]
        w('    <effect id="%s-effect"><profile_COMMON>' % name)
        if part.get("image"):
            img = part["image"][:-4]
            w('      <newparam sid="%s-surface"><surface type="2D"><init_from>%s-image</init_from></surface></newparam>' % (img, img))
            w('      <newparam sid="%s-sampler"><sampler2D><source>%s-surface</source></sampler2D></newparam>' % (img, img))
            diffuse = '<texture texture="%s-sampler" texcoord="UVSET0"/>' % img
        else:
            diffuse = '<color>%s 1</color>' % fmt(part["color"])
        w('      <technique sid="common"><phong>')
        w('        <ambient><color>%s 1</color></ambient>' % fmt([c * 0.6 for c in part.get("color", (1, 1, 1))]))
        w('        <diffuse>%s</diffuse>' % diffuse)
        w('        <specular><color>0.3 0.3 0.3 1</color></specular><shininess><float>20</float></shininess>')
        w('      </phong></technique>')
        w('    </profile_COMMON></effect>')
    w('  </library_effects>')
    w('  <library_materials>')
    for part in parts:
        w('    <material id="%s-material" name="%s-material"><instance_effect url="#%s-effect"/></material>'
          % (part["name"], part["name"], part["name"]))
    w('  </library_materials>')
    w('  <library_geometries>')
    for part in parts:
        name, mesh = part["name"], part["mesh"]
        n = len(mesh.positions)
        w('    <geometry id="%s-mesh" name="%s"><mesh>' % (name, name))
        w('      <source id="%s-pos"><float_array id="%s-pos-array" count="%d">%s</float_array>'
          % (name, name, 3 * n, fmt(v for p in mesh.positions for v in p)))
        w('        <technique_common><accessor source="#%s-pos-array" count="%d" stride="3">'
          '<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>'
          '</accessor></technique_common></source>' % (name, n))
        w('      <source id="%s-nrm"><float_array id="%s-nrm-array" count="%d">%s</float_array>'
          % (name, name, 3 * n, fmt(v for p in mesh.normals for v in p)))
        w('        <technique_common><accessor source="#%s-nrm-array" count="%d" stride="3">'
          '<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>'
          '</accessor></technique_common></source>' % (name, n))
        w('      <source id="%s-uv"><float_array id="%s-uv-array" count="%d">%s</float_array>'
          % (name, name, 2 * n, fmt(v for p in mesh.uvs for v in p)))
        w('        <technique_common><accessor source="#%s-uv-array" count="%d" stride="2">'
          '<param name="S" type="float"/><param name="T" type="float"/>'
          '</accessor></technique_common></source>' % (name, n))
        w('      <vertices id="%s-vtx"><input semantic="POSITION" source="#%s-pos"/></vertices>' % (name, name))
        w('      <triangles material="mat" count="%d">' % len(mesh.triangles))
        w('        <input semantic="VERTEX" source="#%s-vtx" offset="0"/>' % name)
        w('        <input semantic="NORMAL" source="#%s-nrm" offset="0"/>' % name)
        w('        <input semantic="TEXCOORD" source="#%s-uv" offset="0" set="0"/>' % name)
        w('        <p>%s</p>' % " ".join(str(i) for t in mesh.triangles for i in t))
        w('      </triangles>')
        w('    </mesh></geometry>')
    w('  </library_geometries>')
    w('  <library_visual_scenes><visual_scene id="scene" name="scene">')
    for part in parts:
        name = part["name"]
        w('    <node id="%s" name="%s">' % (name, name))
        w('      <instance_geometry url="#%s-mesh"><bind_material><technique_common>' % name)
        w('        <instance_material symbol="mat" target="#%s-material">'
          '<bind_vertex_input semantic="UVSET0" input_semantic="TEXCOORD" input_set="0"/>'
          '</instance_material>' % name)
        w('      </technique_common></bind_material></instance_geometry>')
        extras = []
        if part.get("shader"):
            extras.append('<shader>%s</shader>' % part["shader"])
        for unit, image in sorted(part.get("textures", {}).items()):
            extras.append('<texture unit="%d">%s</texture>' % (unit, image))
        if extras:
            w('      <extra><technique profile="Kinetra">%s</technique></extra>' % "".join(extras))
        w('    </node>')
    w('  </visual_scene></library_visual_scenes>')
    w('  <scene><instance_visual_scene url="#scene"/></scene>')
    if attributes:
        w('  <extra><technique profile="Kinetra">')
        for name, kind, value in attributes:
            type_text = ' type="%s"' % kind if kind else ""
            w('    <Attribute name="%s"%s><value>%s</value></Attribute>' % (name, type_text, value))
        w('  </technique></extra>')
    w('</COLLADA>')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")


# ---- VRML -----------------------------------------------------------------------------------

def vrml_box_faceset(x0, y0, z0, x1, y1, z1):
    pts = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
           (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    faces = [(4, 5, 6, 7), (1, 0, 3, 2), (5, 1, 2, 6), (0, 4, 7, 3), (7, 6, 2, 3), (0, 1, 5, 4)]
    return ("coord Coordinate { point [ %s ] }\n      coordIndex [ %s ]"
            % (", ".join(fmt(p) for p in pts), " ".join("%d %d %d %d -1" % f for f in faces)))


# ---- the assets -----------------------------------------------------------------------------

def main():
    # Vehicle body: a lower body and a cabin, 4.2 m long along x, wheels not included; a tow
    # hitch 2.4 m behind its centre takes a trailer's drawbar.
    body = box(Mesh(), -2.1, 0.3, -0.85, 2.1, 1.0, 0.85)
    cabin = box(Mesh(), -1.0, 1.0, -0.75, 1.0, 1.55, 0.75)
    hitch = box(Mesh(), -2.45, 0.38, -0.07, -2.1, 0.52, 0.07)
    collada(os.path.join(MAKER, "Vehicles", "$car", "car.dae"),
            [dict(name="body", mesh=body, color=(0.75, 0.1, 0.1), shader="CarPaint"),
             dict(name="cabin", mesh=cabin, color=(0.2, 0.25, 0.3)),
             dict(name="hitch", mesh=hitch, color=(0.15, 0.15, 0.15))],
            [("name", None, "Car"), ("create_as", "int", "1"), ("recalc_normals", "float", "30")])

    # One wheel: radius 0.33 m, axle along z; a light spoke across both faces shows it turn.
    collada(os.path.join(MAKER, "Vehicles", "$wheel", "wheel.dae"),
            [dict(name="tyre", mesh=cylinder_z(Mesh(), 0.33, -0.12, 0.12), color=(0.08, 0.08, 0.08)),
             dict(name="spoke", mesh=box(Mesh(), -0.27, -0.05, -0.13, 0.27, 0.05, 0.13),
                  color=(0.85, 0.85, 0.8))],
            [("name", None, "Wheel"), ("create_as", "int", "1")])

    # A trailer for the demo scene's car: a box on one axle (its origin, on the ground below the
    # axle) with a drawbar whose end, 2.6 m ahead of the axle, hangs on the car's hitch.
    trailer_wheels = cylinder_z(cylinder_z(Mesh(), 0.33, 0.8, 1.0), 0.33, -1.0, -0.8)
    moved(trailer_wheels, 0, 0.33, 0)
    collada(os.path.join(MAKER, "Vehicles", "$trailer", "trailer.dae"),
            [dict(name="trailer", mesh=box(Mesh(), -1.6, 0.35, -0.8, 1.6, 1.6, 0.8), color=(0.6, 0.6, 0.65)),
             dict(name="drawbar", mesh=box(Mesh(), 1.6, 0.4, -0.06, 2.6, 0.5, 0.06), color=(0.2, 0.2, 0.2)),
             dict(name="trailer_wheels", mesh=trailer_wheels, color=(0.08, 0.08, 0.08))],
            [("name", None, "Trailer"), ("create_as", "int", "1")])
    # A tower crane's slewing part: the tower (its foot the model's origin), the arm 10 m up
    # reaching 9 m out along x, and the counterweight behind.
    collada(os.path.join(MAKER, "Machines", "$crane_arm", "crane_arm.dae"),
            [dict(name="tower", mesh=box(Mesh(), -0.4, 0, -0.4, 0.4, 10, 0.4), color=(0.95, 0.75, 0.1)),
             dict(name="arm", mesh=box(Mesh(), -2.5, 10, -0.3, 9, 10.6, 0.3), color=(0.95, 0.75, 0.1)),
             dict(name="counterweight", mesh=box(Mesh(), -2.5, 9.2, -0.6, -1.3, 10, 0.6),
                  color=(0.45, 0.45, 0.45))],
            [("name", None, "Crane arm"), ("create_as", "int", "1")])

    # Road: 7 m wide, 120 m long along z, with lane markings as a decal and a worn surface.
    road_dir = os.path.join(MAKER, "Roads", "$road")
    write_png(os.path.join(road_dir, "asphalt.png"), 64, 64, asphalt)
    write_png(os.path.join(road_dir, "lanes.png"), 64, 64, lane_decal)
    write_png(os.path.join(road_dir, "batter.png"), 64, 64, batter)
    surface = plane_y(Mesh(), -3.5, -60, 3.5, 60, 0.02, 1, 30)
    collada(os.path.join(road_dir, "road.dae"),
            [dict(name="asphalt_road_geometry", mesh=surface, image="asphalt.png",
                  textures={1: "lanes.png", 2: "batter.png"})],
            [("name", None, "Road"),
             ("basetexture", None, "uniform,sampler2D,0"),
             ("decalMap", None, "uniform,sampler2D,1"),
             ("batterTexture", None, "uniform,sampler2D,2")],
            images=("asphalt.png",))

    # The demo course's road (tools/demo-sim: demo::Course): an oval of two 60 m straights joined
    # by two half circles, 7 m wide; the car keeps to the right lane (1.75 m right of the middle),
    # round bends of 12 m, so the middle of the road runs round bends of 13.75 m. Made in the
    # scene's frame: model x is the scene's x, model -z the scene's y (the static bodies map
    # (x, y, z) to (x, -z, y)); the upper straight lies on the scene's x axis. The same textures
    # as the straight road, one repeat of the surface every 4 m.
    course_dir = os.path.join(MAKER, "Roads", "$course")
    write_png(os.path.join(course_dir, "asphalt.png"), 64, 64, asphalt)
    write_png(os.path.join(course_dir, "lanes.png"), 64, 64, lane_decal)
    write_png(os.path.join(course_dir, "batter.png"), 64, 64, batter)
    collada(os.path.join(course_dir, "course.dae"),
            [dict(name="asphalt_road_geometry", mesh=course_road(), image="asphalt.png",
                  textures={1: "lanes.png", 2: "batter.png"})],
            [("name", None, "Course road"),
             ("basetexture", None, "uniform,sampler2D,0"),
             ("decalMap", None, "uniform,sampler2D,1"),
             ("batterTexture", None, "uniform,sampler2D,2")],
            images=("asphalt.png",))

    # Ground: 400 m square of grass.
    ground_dir = os.path.join(MAKER, "Terrain", "$ground")
    write_png(os.path.join(ground_dir, "grass.png"), 32, 32, grass)
    collada(os.path.join(ground_dir, "ground.dae"),
            [dict(name="ground", mesh=plane_y(Mesh(), -200, -200, 200, 200, 0, 80, 80), image="grass.png")],
            [("name", None, "Ground")], images=("grass.png",))

    # Hall: walls and a flat roof, 20 x 8 x 30 m.
    hall = box(Mesh(), -10, 0, -15, 10, 8, 15)
    roof = box(Mesh(), -10.5, 8, -15.5, 10.5, 8.4, 15.5)
    collada(os.path.join(MAKER, "Buildings", "$hall", "hall.dae"),
            [dict(name="walls", mesh=hall, color=(0.8, 0.78, 0.7)),
             dict(name="roof", mesh=roof, color=(0.35, 0.35, 0.4))],
            [("name", None, "Hall")])

    # Sign: a pole and a plate; the object file is VRML, its converted model COLLADA.
    pole = box(Mesh(), -0.04, 0, -0.04, 0.04, 2.2, 0.04)
    plate = box(Mesh(), -0.4, 1.6, -0.03, 0.4, 2.2, 0.03)
    collada(os.path.join(CUSTOMER, "$sign", "sign.dae"),
            [dict(name="pole", mesh=pole, color=(0.6, 0.6, 0.6)),
             dict(name="plate", mesh=plate, color=(0.1, 0.3, 0.8))],
            [("name", None, "Road sign")])
    with open(os.path.join(CUSTOMER, "sign.wrl"), "w", newline="\n") as f:
        f.write("""#VRML V2.0 utf8
# A road sign: pole and plate (Y-up, metres).
WorldInfo {
  title "Road sign"
  info [
    "<vhattr:Attribute name=\\"name\\"><vhattr:value>Road sign</vhattr:value></vhattr:Attribute>"
    "shader plate CarPaint"
  ]
}
DEF sign Group {
  children [
    DEF pole Shape {
      appearance Appearance { material Material { diffuseColor 0.6 0.6 0.6 } }
      geometry IndexedFaceSet {
      %s
      }
    }
    DEF plate Shape {
      appearance Appearance { material Material { diffuseColor 0.1 0.3 0.8 shininess 0.5 } }
      geometry IndexedFaceSet {
      %s
      }
    }
  ]
}
""" % (vrml_box_faceset(-0.04, 0, -0.04, 0.04, 2.2, 0.04), vrml_box_faceset(-0.4, 1.6, -0.03, 0.4, 2.2, 0.03)))

    # A grouped model: two signs at a crossing, as Inline parts named by their DEF names.
    crossing = os.path.join(CUSTOMER, "crossing")
    os.makedirs(crossing, exist_ok=True)
    with open(os.path.join(crossing, "groupelement.wrl"), "w", newline="\n") as f:
        f.write("""#VRML V2.0 utf8
# A grouped model: its parts are the Inline files, found by their DEF names.
WorldInfo {
  info [
    "<vhattr:Attribute name=\\"is_grouped\\" type=\\"int\\"><vhattr:value>1</vhattr:value></vhattr:Attribute>"
  ]
}
DEF crossing Group {
  children [
    DEF sign_left Inline { url "../sign.wrl" }
    DEF sign_right Inline { url "%Customer_Objects%/sign.wrl" }
  ]
}
""")


if __name__ == "__main__":
    main()
