# Run by Blender: blender -b --factory-startup --python blender-textured-level.py -- LEVEL.obj IMAGES [PICTURE]
# Imports the OBJ with its MTL as a user would and checks that the textures arrive: as many image
# files as the library names, each found on disk and loaded with pixels, each used by a material's
# image node. With PICTURE, also renders the level from above into that file.
import os
import sys

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from blender_support import render_from_above, script_arguments

args = script_arguments()
path, expected_images = args[0], int(args[1])
picture = args[2] if len(args) > 2 else None
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.obj(filepath=path)

failures = []
images = [image for image in bpy.data.images if image.source == "FILE"]
files = {bpy.path.abspath(image.filepath) for image in images}
if len(files) != expected_images:
    failures.append(f"{len(files)} image files imported, the library names {expected_images}")
for image in images:
    width, height = image.size  # loads the file
    if width == 0 or height == 0 or not image.has_data:
        failures.append(f"{image.name}: not loaded from {image.filepath}")
used = {node.image.name for material in bpy.data.materials if material.node_tree
        for node in material.node_tree.nodes if node.type == "TEX_IMAGE" and node.image}
for image in images:
    if image.name not in used:
        failures.append(f"{image.name}: no material uses it")

print(f"blender-textured-level: {len(files)} image files loaded, {len(failures)} failures")
for failure in failures:
    print(f"blender-textured-level: {failure}")

if picture and not failures:
    render_from_above(picture, camera_at=(0.7, -0.7, 0.6), samples=16, resolution=(800, 450))

sys.exit(1 if failures else 0)
