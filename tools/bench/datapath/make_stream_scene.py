#!/usr/bin/env python3
"""Writes the demo scene with enough movable bodies for a large simulation stream.

    make_stream_scene.py DEMO.xml OUT.xml BODIES

The demo scene's own bodies keep their streams (0 .. 6: the car, its wheels, the trailer and the
crane arm); bodies 7 .. BODIES-1 of the stream each pose a wheel (the demo library's smallest model), so that every sample of the stream is applied to the
scene and drawn.
"""
import sys

# The first stream that the demo scene's own bodies leave free.
FIRST = 7

BODY = """  <Object type="7">
    <Attribute name="internal_id" type="string">{{5E7A0000-0000-4000-8000-{index:012d}}}</Attribute>
    <Attribute name="name" type="string">Stream body {index}</Attribute>
    <Attribute name="object_type" type="int">7</Attribute>
    <Attribute name="file_path" type="string">%Varnholt_Objects%\\Vehicles\\$wheel\\wheel.dae</Attribute>
    <Attribute name="position" type="floatTupel3">0 0 0</Attribute>
    <Attribute name="rotation" type="floatTupel3">0 0 0</Attribute>
    <Attribute name="scale" type="floatTupel3">1 1 1</Attribute>
    <Attribute name="visible" type="int">1</Attribute>
    <Attribute name="transparency" type="float">0</Attribute>
    <Attribute name="render_mode" type="int">1</Attribute>
    <Attribute name="selectable" type="int">1</Attribute>
    <Attribute name="fixed_to_world" type="int">0</Attribute>
    <Attribute name="simulation_data_index" type="string">Body_{index}</Attribute>
    <Attribute name="simulation_data_stream" type="int">{index}</Attribute>
    <Attribute name="last_transform_matrix" type="floatList">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</Attribute>
    <Attribute name="center" type="floatTupel3">0 0 0</Attribute>
    <Attribute name="dye_enabled" type="int">0</Attribute>
    <Attribute name="dye_color" type="intTupel3">0 0 0</Attribute>
  </Object>
"""


def main(argv):
    if len(argv) != 4 or not argv[3].isdigit() or int(argv[3]) < FIRST:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        text = f.read()
    end = text.rindex("</SceneConfiguration>")
    bodies = "".join(BODY.format(index=i) for i in range(FIRST, int(argv[3])))
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(text[:end] + bodies + text[end:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
