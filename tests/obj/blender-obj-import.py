# Run by Blender: blender -b --factory-startup --python blender-obj-import.py -- LEVEL.obj LEVEL.glb
#   TRIANGLES IMPORTER
# Imports the OBJ with Blender's OBJ importer IMPORTER (wm.obj_import, the File > Import one, or
# import_scene.obj, the legacy one) and reads back what a user sees of each material that has
# faces: its blend mode (opaque unless the .glb of the same level gives it an alpha mode), its
# metallic (0), its base colour and alpha (the .glb's base colour factor); and the triangle count
# and the world's normals on the mesh. The legacy importer blends only for "illum 4, 6, 7 or 9",
# which assimp refuses: with it, an opaque material must import opaque, and a translucent one has
# its alpha. Exit status 0 when all hold, 1 otherwise.
import os
import sys

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from blender_support import glb_document, imported_meshes, script_arguments

args = script_arguments()
obj_path, glb_path, expected_triangles, importer = args[0], args[1], int(args[2]), args[3]
bpy.ops.wm.read_factory_settings(use_empty=True)
if importer == "wm.obj_import":
    bpy.ops.wm.obj_import(filepath=obj_path)
else:
    bpy.ops.import_scene.obj(filepath=obj_path)

document = glb_document(glb_path)

failures = []
meshes, used, _ = imported_meshes(expected_triangles, failures)
for obj in meshes:
    if not obj.data.has_custom_normals:
        failures.append(f"{obj.name}: the world's normals did not arrive")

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
