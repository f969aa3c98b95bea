"""The import's side in Blender: the glTF the converter wrote, brought in with Blender's own
importer, gathered into a collection named after the level; and the scene put back as it was
when anything fails."""
import os

import bpy

# The data an import can add, removed in this order when it fails: users before what they use.
DATA_KINDS = ("objects", "collections", "meshes", "materials", "node_groups", "images", "textures",
              "cameras", "lights", "actions", "armatures")


def allow_old_numpy_names():
    """Blender 3.4's glTF importer still names numpy.bool, which numpy 1.24 removed (Debian 12
    pairs the two): without it every glTF with normals fails. Only added where it is missing."""
    import warnings

    import numpy
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)  # numpy 1.24 warns of the name's future
        lacking = not hasattr(numpy, "bool")
    if lacking:
        numpy.bool = bool


class SceneState:
    """What the scene held before the import: what it adds can be found, and taken away again."""

    def __init__(self, context):
        self.before = {kind: {block.as_pointer() for block in getattr(bpy.data, kind)} for kind in DATA_KINDS}
        self.scene = context.scene
        self.engine = context.scene.render.engine
        self.selected = [obj for obj in context.scene.objects if obj.select_get()]
        self.active = context.view_layer.objects.active

    def added(self, kind):
        return [block for block in getattr(bpy.data, kind) if block.as_pointer() not in self.before[kind]]

    def restore(self):
        for kind in DATA_KINDS:
            blocks = getattr(bpy.data, kind)
            for block in self.added(kind):
                blocks.remove(block)
        self.scene.render.engine = self.engine
        for obj in self.scene.objects:
            obj.select_set(False)
        for obj in self.selected:
            obj.select_set(True)
        bpy.context.view_layer.objects.active = self.active


def without_prelit_lighting(materials):
    """The prelit colours stay on the meshes as their colour attribute, but no longer multiply the
    materials: each input the attribute fed gets the value that multiplies by one."""
    for material in materials:
        if not material.use_nodes or material.node_tree is None:
            continue
        tree = material.node_tree
        for node in [node for node in tree.nodes if node.type == "VERTEX_COLOR"]:
            for output in node.outputs:
                for link in list(output.links):
                    socket = link.to_socket
                    tree.links.remove(link)
                    if socket.type == "RGBA":
                        socket.default_value = (1.0, 1.0, 1.0, 1.0)
                    elif socket.type == "VALUE":
                        socket.default_value = 1.0
            tree.nodes.remove(node)


def import_level(context, glb, name, folder, prelit=True, one_object=False):
    """Imports the converter's .glb into a new collection `name` under the active collection;
    returns the collection and the names of the images that were found nowhere. Raises what
    Blender's importer raises."""
    allow_old_numpy_names()
    before = SceneState(context)
    result = bpy.ops.import_scene.gltf(filepath=glb)
    if "FINISHED" not in result:
        raise RuntimeError(f"Blender's glTF importer did not finish ({', '.join(sorted(result))})")
    collection = bpy.data.collections.new(name)
    context.collection.children.link(collection)
    objects = before.added("objects")
    for obj in objects:
        collection.objects.link(obj)
        for other in list(obj.users_collection):
            if other != collection:
                other.objects.unlink(obj)
        # Sectors keep the converter's names, after their level's: two levels never clash.
        obj.name = f"{name} {obj.name}"
        if obj.data is not None:
            obj.data.name = obj.name
    # An image the converter found nowhere is named, not held: it is looked for in the level's
    # folder (where the converter looked too), never in the temporary one that is about to go.
    missing = []
    for image in before.added("images"):
        if image.packed_file is None and image.source == "FILE":
            file_name = os.path.basename(image.filepath)
            image.filepath = os.path.join(folder, file_name)
            missing.append(os.path.splitext(file_name)[0])
    if not prelit:
        without_prelit_lighting(before.added("materials"))
    meshes = [obj for obj in objects if obj.type == "MESH"]
    if one_object and len(meshes) > 1:
        with context.temp_override(active_object=meshes[0], object=meshes[0], selected_objects=meshes,
                                   selected_editable_objects=meshes):
            bpy.ops.object.join()
    if one_object and meshes:
        meshes[0].name = name
        meshes[0].data.name = name
    return collection, missing
