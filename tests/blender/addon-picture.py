# Run by Blender: blender -b --factory-startup --python addon-picture.py -- ADDON.zip LEVEL.bsp PICTURE.png
# Installs the add-on from its zip, imports the level through File > Import > RenderWare World
# (.bsp) with the dictionary beside it, and renders it from above at an angle into PICTURE (Cycles
# on the processor: no graphics device here). For the pictures in docs/blender.md.
import os
import sys

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from blender_support import install_add_on, render_from_above, script_arguments

zip_path, level, picture = script_arguments()[:3]
install_add_on(zip_path)
for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
bpy.ops.import_scene.renderware_world(filepath=level)

render_from_above(picture, camera_at=(0.6, -0.6, 0.5), samples=32, resolution=(960, 540))
print(f"addon-picture: {len(bpy.data.images)} images, "
      f"{sum(1 for i in bpy.data.images if i.packed_file)} held, collections {[c.name for c in bpy.data.collections]}")
