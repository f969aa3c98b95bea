# Run by Blender: blender -b --factory-startup --python blender-obj-import.py -- LEVEL.obj LEVEL.glb
#   TRIANGLES IMPORTER
# Imports the OBJ with Blender's OBJ importer IMPORTER (wm.obj_import, the File > Import one, or
# import_scene.obj, the legacy one) and reads back what a user sees of each material that has
# faces: its blend mode (opaque unless the .glb of the same level gives it an alpha mode), its
# metallic (0), its base colour and alpha (the .glb's base colour factor); and the triangle count
# and the world's normals on the mesh. The legacy importer blends only for "illum 4, 6, 7 or 9",
# which assimp refuses: with it, an opaque material must import opaque, and a translucent one has
# its alpha. Exit status 0 when all hold, 1 otherwise.
import json
import struct
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
obj_path, glb_path, expected_triangles, importer = args[0], args[1], int(args[2]), args[3]
bpy.ops.wm.read_factory_settings(use_empty=True)
if importer == "wm.obj_import":
    bpy.ops.wm.obj_import(filepath=obj_path)
else:
    bpy.ops.import_scene.obj(filepath=obj_path)

with open(glb_path, "rb") as glb:
    glb.seek(12)
    length, _ = struct.unpack("<II", glb.read(8))
    document = json.loads(glb.read(length))

failures = []
triangles = 0
used = set()
for obj in bpy.data.objects:
    if obj.type != "MESH":
        continue
    mesh = obj.data
    triangles += sum(len(polygon.vertices) - 2 for polygon in mesh.polygons)
    if not mesh.has_custom_normals:
        failures.append(f"{obj.name}: the world's normals did not arrive")
    for polygon in mesh.polygons:
        used.add(mesh.materials[polygon.material_index].name)
if triangles != expected_triangles:
    failures.append(f"{triangles} triangles imported, the world has {expected_triangles}")

checked = 0
for name in sorted(used):
    number = int(name.removeprefix("texture").split(".")[0])
    expected = document["materials"][number]
    factor = expected["pbrMetallicRoughness"]["baseColorFactor"]
    blends = expected.get("alphaMode", "OPAQUE") != "OPAQUE"
    material = bpy.data.materials[name]
    principled = [n for n in material.node_tree.nodes if n.type == "BSDF_PRINCIPLED"][0]
    method = material.blend_method
    if (method != "OPAQUE") != blends and (not blends or importer == "wm.obj_import"):
        failures.append(f"{name}: blend mode {method}, the level's alpha mode is "
                        f"{expected.get('alphaMode', 'OPAQUE')}")
    metallic = principled.inputs["Metallic"].default_value
    if metallic != 0:
        failures.append(f"{name}: metallic {metallic}")
    colour = list(principled.inputs["Base Color"].default_value)[:3]
    if any(abs(a - b) > 2e-5 for a, b in zip(colour, factor[:3])):
        failures.append(f"{name}: base colour {colour}, the level's is {factor[:3]}")
    alpha = principled.inputs["Alpha"].default_value
    if not principled.inputs["Alpha"].links and abs(alpha - factor[3]) > 2e-5:
        failures.append(f"{name}: alpha {alpha}, the level's is {factor[3]}")
    checked += 1
translucent = sum(1 for n in used if bpy.data.materials[n].blend_method != "OPAQUE")
if importer == "wm.obj_import" and (translucent == 0 or translucent == len(used)):
    failures.append(f"{translucent} of {len(used)} materials blend: the level has both kinds")

print(f"blender-obj-import: {importer}: {checked} materials, {translucent} blending, "
      f"{len(failures)} failures")
for failure in failures:
    print(f"blender-obj-import: {failure}")
sys.exit(1 if failures else 0)
