# Run by Blender (see addon-import): blender -b --factory-startup --python addon-import.py --
#   ADDON.zip LEVELS PARK_TRIANGLES PARK_FACE_LINES ALLEY_TRIANGLES
# Installs and enables the add-on from its zip as a user does in Preferences, then imports through
# its operator as File > Import does and checks what the user sees, case by case.
import os
import sys
import tempfile

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from blender_support import install_add_on, script_arguments

args = script_arguments()
zip_path, levels = args[0], args[1]
# The structured reading writes every triangle; the window programs' reading those of textured meshes.
park_triangles, park_face_lines, alley_triangles = int(args[2]), int(args[3]), int(args[4])
MODULE = "io_import_vantris"
failures = []
dictionary_images = set()  # the names of the images park's dictionary gives


def fail(case, text):
    failures.append(f"{case}: {text}")


def temporary_leftovers():
    """What the imports left in the temporary folder (Blender's own session folder aside)."""
    return sorted(name for name in os.listdir(tempfile.gettempdir()) if not name.startswith("blender_"))


def scene_state():
    return ({kind: sorted(block.name for block in getattr(bpy.data, kind))
             for kind in ("objects", "meshes", "materials", "images", "collections", "node_groups")},
            bpy.context.scene.render.engine)


def clear_scene():
    for kind in ("objects", "collections", "meshes", "materials", "images", "node_groups"):
        blocks = getattr(bpy.data, kind)
        for block in list(blocks):
            blocks.remove(block)


def feeds(node, target, seen=()):
    """Whether `node`'s output reaches `target` through the node tree's links."""
    if node == target:
        return True
    return any(feeds(link.to_node, target, seen + (node,))
               for output in node.outputs for link in output.links if link.to_node not in seen)


def base_colour_inputs(material):
    """What feeds the material's colour: the Principled BSDF's base colour, or for the shadeless
    look the emission's colour."""
    nodes = material.node_tree.nodes
    for kind, name in (("BSDF_PRINCIPLED", "Base Color"), ("EMISSION", "Color")):
        shader = [n for n in nodes if n.type == kind]
        if shader and shader[0].inputs[name].links:
            return shader[0].inputs[name].links[0].from_node, nodes
    return None, nodes


def run_import(case, **properties):
    """The operator as File > Import runs it; None when it finished, else the error it reported."""
    try:
        result = bpy.ops.import_scene.renderware_world(**properties)
    except RuntimeError as error:
        return str(error)
    if result != {"FINISHED"}:
        return f"ended {result}"
    return None


def level_triangles(collection):
    return sum(len(polygon.vertices) - 2 for obj in collection.objects if obj.type == "MESH"
               for polygon in obj.data.polygons)


def extent(name):
    """The largest side of the box around a level's vertices."""
    corners = [obj.matrix_world @ v.co for obj in bpy.data.collections[name].objects if obj.type == "MESH"
               for v in obj.data.vertices]
    return max(max(c[i] for c in corners) - min(c[i] for c in corners) for i in range(3)) if corners else 0.0


def check_level(case, name, triangles, prelit=True, textured=True, objects=None):
    collection = bpy.data.collections.get(name)
    if collection is None or collection.name not in bpy.context.scene.collection.children:
        fail(case, f"no collection {name} in the scene ({[c.name for c in bpy.data.collections]})")
        return
    if level_triangles(collection) != triangles:
        fail(case, f"{level_triangles(collection)} triangles in {name}, the world has {triangles}")
    meshes = [obj for obj in collection.objects if obj.type == "MESH"]
    if objects is not None and len(meshes) != objects:
        fail(case, f"{len(meshes)} mesh objects in {name}, {objects} expected")
    used = {obj.data.materials[p.material_index].name for obj in meshes for p in obj.data.polygons}
    with_image = 0
    for obj in meshes:
        if not obj.data.color_attributes:
            fail(case, f"{obj.name}: no colour attribute")
    for material_name in sorted(used):
        material = bpy.data.materials[material_name]
        base, nodes = base_colour_inputs(material)
        colours = [n for n in nodes if n.type == "VERTEX_COLOR"]
        wired = base is not None and any(feeds(c, base) for c in colours)
        if prelit and not wired:
            fail(case, f"material {material_name}: the colour attribute does not reach the base colour")
        if not prelit and colours:
            fail(case, f"material {material_name}: the colour attribute is still in the material")
        held = [n for n in nodes if n.type == "TEX_IMAGE" and n.image is not None and n.image.packed_file]
        if base is not None and any(feeds(n, base) for n in held):
            with_image += 1
    if textured and with_image == 0:
        fail(case, f"no material of {name} has its image in the base colour")
    for image in bpy.data.images:
        if not textured:
            if image.packed_file is not None and image.name in dictionary_images:
                fail(case, f"image {image.name} of the dictionary, without it")
            # Found nowhere and not held (a converter's stand-in is): looked for beside the level,
            # not in the temporary folder that is gone.
            if image.packed_file is None and \
                    os.path.dirname(bpy.path.abspath(image.filepath)) != os.path.abspath(levels):
                fail(case, f"image {image.name} points at {image.filepath}, not the level's folder")
            continue
        if image.size[0] == 0 or len(image.pixels) == 0 or not image.has_data:
            fail(case, f"image {image.name}: no pixels")
        if image.packed_file is None:
            fail(case, f"image {image.name}: not packed into the .blend, it would be lost with the "
                       "temporary folder")
    print(f"addon-import: {case}: {level_triangles(collection)} triangles, {len(meshes)} objects, "
          f"{len(used)} materials, {with_image} with their image")


# The zip installs and enables as Preferences > Add-ons > Install does it.
install_add_on(zip_path, MODULE)
if MODULE not in bpy.context.preferences.addons:
    print("addon-import: the add-on did not enable")
    sys.exit(1)
if not hasattr(bpy.types, "IMPORT_SCENE_OT_renderware_world"):
    fail("install", "no operator import_scene.renderware_world")
if not any(getattr(f, "__name__", "") == "menu_entry"
           for f in getattr(bpy.types.TOPBAR_MT_file_import.draw, "_draw_funcs", [])):
    fail("install", "no entry in File > Import")
print(f"addon-import: installed into {bpy.utils.user_resource('SCRIPTS')}")

park = os.path.join(levels, "park.bsp")

# The level with the dictionary beside it, as a user picks it in the file browser.
clear_scene()
error = run_import("park", filepath=park)
if error:
    fail("park", error)
else:
    check_level("park", "park", park_triangles)
park_extent = extent("park")
dictionary_images = {image.name for image in bpy.data.images}
if temporary_leftovers():
    fail("park", f"left behind: {temporary_leftovers()}")

# A damaged level: cancelled with the converter's message, the scene as it was.
before = scene_state()
error = run_import("broken", filepath=os.path.join(levels, "broken.bsp"))
if error is None or "broken.bsp: cut short" not in error:
    fail("broken", f"not cancelled with the converter's message: {error}")
if scene_state() != before:
    fail("broken", "the scene changed")
if temporary_leftovers():
    fail("broken", f"left behind: {temporary_leftovers()}")

# The wrong reading for the file: the converter's error, and nothing of it in the scene.
error = run_import("wrong reading", filepath=park, reading="PLAIN")
if error is None or "park.bsp" not in error:
    fail("wrong reading", f"not cancelled with the converter's message: {error}")
if scene_state() != before:
    fail("wrong reading", "the scene changed")

# Two levels at once, chosen together in the file browser: two collections. ALLEY.BSP finds its
# alley.TDX by itself.
clear_scene()
error = run_import("two levels", directory=levels, files=[{"name": "park.bsp"}, {"name": "ALLEY.BSP"}])
if error:
    fail("two levels", error)
else:
    check_level("two levels", "park", park_triangles)
    check_level("two levels", "ALLEY", alley_triangles)

# One good level and one damaged: nothing imported, both files' fate told.
clear_scene()
before = scene_state()
error = run_import("good and broken", directory=levels, files=[{"name": "park.bsp"}, {"name": "broken.bsp"}])
if error is None or "broken.bsp" not in error:
    fail("good and broken", f"not cancelled: {error}")
if scene_state() != before:
    fail("good and broken", "the scene changed")

# The options, each on the level with its dictionary.
cases = [
    ("one object per level", dict(objects="LEVEL"), dict(objects=1)),
    ("no prelit lighting", dict(prelit=False), dict(prelit=False)),
    ("the window programs' reading", dict(reading="NORMALS"), dict(triangles=park_face_lines)),
    ("no dictionary beside", dict(dictionaries_beside=False), dict(textured=False)),
]
for case, properties, expected in cases:
    clear_scene()
    error = run_import(case, filepath=park, **properties)
    if error:
        fail(case, error)
    else:
        check_level(case, "park", expected.pop("triangles", park_triangles), **expected)

# The shadeless look and a scale need the converter's --unlit and --scale: with them the look and
# the size arrive; without, the import is refused with that reason and nothing changes.
addon = sys.modules[MODULE]
switches = addon.converter.converter_switches(addon.converter.find_converter("", addon.ADDON_FOLDER))
for case, properties, switch in [("shadeless", dict(unlit=True), "--unlit"),
                                 ("scale", dict(scale=0.01), "--scale")]:
    clear_scene()
    before = scene_state()
    error = run_import(case, filepath=park, **properties)
    if switch not in switches:
        if error is None or f"no {switch} switch" not in error:
            fail(case, f"not refused for want of {switch}: {error}")
        if scene_state() != before:
            fail(case, "the scene changed")
        print(f"addon-import: {case}: refused, this vantris-cli has no {switch}")
        continue
    if error:
        fail(case, error)
        continue
    check_level(case, "park", park_triangles)
    if case == "scale" and abs(extent("park") - park_extent * 0.01) > park_extent * 1e-5:
        fail(case, f"the level is {extent('park')} across, at scale 0.01 of {park_extent}")
    if case == "shadeless" and not any(n.type == "EMISSION" for m in bpy.data.materials if m.node_tree
                                       for n in m.node_tree.nodes):
        fail(case, "no material is drawn shadeless")

# Stopped while the converter runs (Ctrl-C, or Blender failing around it): the converter is ended
# and the temporary folder goes. A converter that waits stands in for a long conversion.
clear_scene()
before = scene_state()
preferences = bpy.context.preferences.addons[MODULE].preferences
preferences.converter = os.path.join(os.path.dirname(levels), "slow-converter")
conversions = []
original_messages = addon.converter.Conversion.messages


def interrupted_messages(self, wait=0.0):
    conversions.append(self)
    raise KeyboardInterrupt


addon.converter.Conversion.messages = interrupted_messages
try:
    bpy.ops.import_scene.renderware_world(filepath=park)
except BaseException:
    pass
addon.converter.Conversion.messages = original_messages
preferences.converter = ""
if not conversions or conversions[0].process.poll() is None:
    fail("stopped", "the converter still runs")
if scene_state() != before:
    fail("stopped", "the scene changed")
if temporary_leftovers():
    fail("stopped", f"left behind: {temporary_leftovers()}")

# Blender's glTF importer turned off: refused before anything runs, with what to do.
bpy.ops.preferences.addon_disable(module="io_scene_gltf2")
error = run_import("no glTF importer", filepath=park)
if error is None or "glTF 2.0 format" not in error:
    fail("no glTF importer", f"not refused with the way out: {error}")
bpy.ops.preferences.addon_enable(module="io_scene_gltf2")

# A dictionary chosen in the file browser beside a level that has none of its own.
clear_scene()
error = run_import("chosen dictionary", directory=levels, files=[{"name": "lonely.bsp"}, {"name": "park.txd"}])
if error:
    fail("chosen dictionary", error)
elif bpy.data.collections.get("lonely") is None or not bpy.data.images:
    fail("chosen dictionary", "no level lonely with images")
if temporary_leftovers():
    fail("options", f"left behind: {temporary_leftovers()}")

# Blender's importer failing after the conversion: the level it began is taken away again. A
# converter set in the preferences that writes a .glb that is none stands in for the failure.
preferences = bpy.context.preferences.addons[MODULE].preferences
clear_scene()
before = scene_state()
preferences.converter = os.path.join(os.path.dirname(levels), "not-a-converter")
error = run_import("missing converter", filepath=park)
if error is None or "does not exist" not in error:
    fail("missing converter", f"not cancelled with the reason: {error}")
preferences.converter = os.path.join(os.path.dirname(levels), "junk-converter")
error = run_import("importer fails", directory=levels, files=[{"name": "park.bsp"}, {"name": "ALLEY.BSP"}])
if error is None or "glTF importer failed" not in error:
    fail("importer fails", f"not cancelled with the importer's failure: {error}")
if scene_state() != before:
    fail("importer fails", f"the scene changed: {scene_state()}")
if temporary_leftovers():
    fail("importer fails", f"left behind: {temporary_leftovers()}")
preferences.converter = ""

print(f"addon-import: {len(failures)} failures")
for failure in failures:
    print(f"addon-import: {failure}")
sys.stdout.flush()
sys.exit(1 if failures else 0)
