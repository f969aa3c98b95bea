# Run by Blender: blender -b --factory-startup --python blender-import.py -- LEVEL.glb TRIANGLES
# Imports the .glb with Blender's own glTF importer and checks what a user sees: the world's
# triangle count, a colour attribute on every sector, and that attribute wired into the base
# colour of every material that has faces. Where the file embeds the image of a material's
# texture, that image must load with pixels, reach the base colour, and the material blend as
# the file's alphaMode says. Exit status 0 when all hold, 1 otherwise.
import os
import sys

import numpy

# Debian's Blender 3.4 importer still names numpy.bool, which numpy 1.24 removed; without this
# alias it fails on any glTF with normals, whatever the file.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from blender_support import glb_document, imported_meshes, script_arguments

path, expected = script_arguments()[:2]
expected_triangles = int(expected)
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=path)

failures = []
meshes, used_materials, triangles = imported_meshes(expected_triangles, failures)
for obj in meshes:
    if not obj.data.color_attributes:
        failures.append(f"{obj.name}: no colour attribute")


def feeds(node, target, seen=()):
    """Whether `node`'s output reaches `target` through the node tree's links."""
    if node == target:
        return True
    return any(feeds(link.to_node, target, seen + (node,))
               for output in node.outputs for link in output.links if link.to_node not in seen)


for name in sorted(used_materials):
    material = bpy.data.materials[name]
    nodes = material.node_tree.nodes if material.use_nodes else []
    colours = [n for n in nodes if n.type == "VERTEX_COLOR"]
    principled = [n for n in nodes if n.type == "BSDF_PRINCIPLED"]
    if not colours or not principled:
        failures.append(f"material {name}: no colour attribute node or no Principled BSDF")
        continue
    base = principled[0].inputs["Base Color"]
    if not base.links or not any(feeds(c, base.links[0].from_node) for c in colours):
        failures.append(f"material {name}: the colour attribute does not reach the base colour")

# The document's own word on each material: its embedded image and alpha mode.
document = glb_document(path)
embedded = {}
for material in document.get("materials", []):
    texture = material["pbrMetallicRoughness"].get("baseColorTexture")
    if texture is None:
        continue
    image = document["images"][document["textures"][texture["index"]]["source"]]
    if "bufferView" in image:
        embedded[material["name"]] = material.get("alphaMode", "OPAQUE")
blend_methods = {"OPAQUE": "OPAQUE", "MASK": "CLIP", "BLEND": "BLEND"}
images_checked = 0
blends = {}
for name in sorted(used_materials & embedded.keys()):
    material = bpy.data.materials[name]
    images = [n for n in material.node_tree.nodes if n.type == "TEX_IMAGE" and n.image is not None]
    base = [n for n in material.node_tree.nodes if n.type == "BSDF_PRINCIPLED"][0].inputs["Base Color"]
    if not images or not base.links or not any(feeds(n, base.links[0].from_node) for n in images):
        failures.append(f"material {name}: no image reaches the base colour")
        continue
    if images[0].image.size[0] == 0 or len(images[0].image.pixels) == 0:
        failures.append(f"material {name}: its image has no pixels")
    if material.blend_method != blend_methods[embedded[name]]:
        failures.append(f"material {name}: blends as {material.blend_method}, the file says "
                        f"{embedded[name]}")
    images_checked += 1
    blends[material.blend_method] = blends.get(material.blend_method, 0) + 1
if embedded and images_checked == 0:
    failures.append("no material with faces has an embedded image")

print(f"blender-import: {triangles} triangles, {len(used_materials)} materials with faces, "
      f"{images_checked} with their embedded image in the base colour"
      + "".join(f", {count} {method}" for method, count in sorted(blends.items())))
for failure in failures:
    print("blender-import: " + failure)
sys.stdout.flush()
sys.exit(1 if failures else 0)
