# Run by Blender: blender -b --factory-startup --python addon-picture.py -- ADDON.zip LEVEL.bsp PICTURE.png
# Installs the add-on from its zip, imports the level through File > Import > RenderWare World
# (.bsp) with the dictionary beside it, and renders it from above at an angle into PICTURE (Cycles
# on the processor: no graphics device here). For the pictures in docs/blender.md.
import sys

import bpy

zip_path, level, picture = sys.argv[sys.argv.index("--") + 1:][:3]
bpy.ops.preferences.addon_install(filepath=zip_path)
bpy.ops.preferences.addon_enable(module="io_import_vantris")
for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
bpy.ops.import_scene.renderware_world(filepath=level)

scene = bpy.context.scene
bpy.context.view_layer.update()
corners = [obj.matrix_world @ v.co for obj in scene.objects if obj.type == "MESH" for v in obj.data.vertices]
low = [min(c[i] for c in corners) for i in range(3)]
high = [max(c[i] for c in corners) for i in range(3)]
centre = [(a + b) / 2 for a, b in zip(low, high)]
size = max(b - a for a, b in zip(low, high))
target = bpy.data.objects.new("target", None)
target.location = centre
scene.collection.objects.link(target)
camera = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
camera.data.clip_end = size * 10
scene.collection.objects.link(camera)
camera.location = (centre[0] + size * 0.6, centre[1] - size * 0.6, centre[2] + size * 0.5)
aim = camera.constraints.new("TRACK_TO")
aim.target = target
aim.track_axis, aim.up_axis = "TRACK_NEGATIVE_Z", "UP_Y"
scene.camera = camera
sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
sun.rotation_euler = (0.6, 0.2, 0.8)
scene.collection.objects.link(sun)
scene.render.engine = "CYCLES"
scene.cycles.samples = 32
scene.cycles.use_denoising = False
scene.world = bpy.data.worlds.new("sky")
scene.world.color = (0.4, 0.45, 0.5)
scene.render.resolution_x, scene.render.resolution_y = 960, 540
scene.render.filepath = picture
bpy.ops.render.render(write_still=True)
print(f"addon-picture: {len(bpy.data.images)} images, "
      f"{sum(1 for i in bpy.data.images if i.packed_file)} held, collections {[c.name for c in bpy.data.collections]}")
