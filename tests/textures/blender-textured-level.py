# Run by Blender: blender -b --factory-startup --python blender-textured-level.py -- LEVEL.obj IMAGES [PICTURE]
# Imports the OBJ with its MTL as a user would and checks that the textures arrive: as many image
# files as the library names, each found on disk and loaded with pixels, each used by a material's
# image node. With PICTURE, also renders the level from above into that file.
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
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
    scene = bpy.context.scene
    bpy.context.view_layer.update()
    objects = [obj for obj in scene.objects if obj.type == "MESH"]
    corners = [obj.matrix_world @ v.co for obj in objects for v in obj.data.vertices]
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
    camera.location = (centre[0] + size * 0.7, centre[1] - size * 0.7, centre[2] + size * 0.6)
    aim = camera.constraints.new("TRACK_TO")
    aim.target = target
    aim.track_axis, aim.up_axis = "TRACK_NEGATIVE_Z", "UP_Y"
    scene.camera = camera
    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
    sun.rotation_euler = (0.6, 0.2, 0.8)
    scene.collection.objects.link(sun)
    scene.render.engine = "CYCLES"  # on the processor: no graphics device here
    scene.cycles.samples = 16
    scene.cycles.use_denoising = False
    scene.world = bpy.data.worlds.new("sky")
    scene.world.color = (0.4, 0.45, 0.5)
    scene.render.resolution_x, scene.render.resolution_y = 800, 450
    scene.render.filepath = picture
    bpy.ops.render.render(write_still=True)

sys.exit(1 if failures else 0)
