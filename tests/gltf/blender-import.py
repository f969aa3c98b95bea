# Run by Blender: blender -b --factory-startup --python blender-import.py -- LEVEL.glb TRIANGLES
# Imports the .glb with Blender's own glTF importer and checks what a user sees: the world's
# triangle count, a colour attribute on every sector, and that attribute wired into the base
# colour of every material that has faces. Exit status 0 when all hold, 1 otherwise.
import sys

import numpy

# Debian's Blender 3.4 importer still names numpy.bool, which numpy 1.24 removed; without this
# alias it fails on any glTF with normals, whatever the file.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy

path, expected_triangles = sys.argv[-2], int(sys.argv[-1])
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=path)

failures = []
triangles = 0
used_materials = set()
for obj in bpy.data.objects:
    if obj.type != "MESH":
        continue
    mesh = obj.data
    triangles += sum(len(polygon.vertices) - 2 for polygon in mesh.polygons)
    if not mesh.color_attributes:
        failures.append(f"{obj.name}: no colour attribute")
    for polygon in mesh.polygons:
        used_materials.add(mesh.materials[polygon.material_index].name)
if triangles != expected_triangles:
    failures.append(f"{triangles} triangles imported, the world has {expected_triangles}")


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

print(f"blender-import: {triangles} triangles, {len(used_materials)} materials with faces")
for failure in failures:
    print("blender-import: " + failure)
sys.stdout.flush()
sys.exit(1 if failures else 0)
