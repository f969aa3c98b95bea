"""What the Blender test scripts share: their arguments, the add-on installed from its zip, the
meshes an import made, a .glb's JSON and a picture of the level from above. A script run by
Blender (blender -b --python SCRIPT -- ARGS) finds this module by putting tests/support on its path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
"""
import json
import struct
import sys

import bpy


def script_arguments():
    """The arguments after Blender's own, those after "--"."""
    return sys.argv[sys.argv.index("--") + 1:]


def install_add_on(zip_path, module="io_import_vantris"):
    """As a user does in Preferences: installed from its zip, then enabled."""
    bpy.ops.preferences.addon_install(filepath=zip_path)
    bpy.ops.preferences.addon_enable(module=module)


def imported_meshes(expected_triangles, failures):
    """The mesh objects of the scene, the names of the materials their faces use and their
    triangle count; a count other than the world's is added to `failures`."""
    meshes = [obj for obj in bpy.data.objects if obj.type == "MESH"]
    triangles = sum(len(polygon.vertices) - 2 for obj in meshes for polygon in obj.data.polygons)
    used = {obj.data.materials[polygon.material_index].name for obj in meshes for polygon in obj.data.polygons}
    if triangles != expected_triangles:
        failures.append(f"{triangles} triangles imported, the world has {expected_triangles}")
    return meshes, used, triangles


def glb_document(path):
    """The JSON chunk of a .glb file, read."""
    with open(path, "rb") as glb:
        glb.seek(12)
        length, _ = struct.unpack("<II", glb.read(8))
        return json.loads(glb.read(length))


def render_from_above(picture, camera_at, samples, resolution):
    """Renders the scene's meshes into `picture` with Cycles on the processor (no graphics
    device here), lit by a sun under a grey sky, from a camera aimed at their centre and placed
    at `camera_at` (x, y, z) times their largest extent from it."""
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
    camera.location = tuple(c + size * f for c, f in zip(centre, camera_at))
    aim = camera.constraints.new("TRACK_TO")
    aim.target = target
    aim.track_axis, aim.up_axis = "TRACK_NEGATIVE_Z", "UP_Y"
    scene.camera = camera
    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
    sun.rotation_euler = (0.6, 0.2, 0.8)
    scene.collection.objects.link(sun)
    scene.render.engine = "CYCLES"
    scene.cycles.samples = samples
    scene.cycles.use_denoising = False
    scene.world = bpy.data.worlds.new("sky")
    scene.world.color = (0.4, 0.45, 0.5)
    scene.render.resolution_x, scene.render.resolution_y = resolution
    scene.render.filepath = picture
    bpy.ops.render.render(write_still=True)
