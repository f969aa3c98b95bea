# Run by Blender: blender -b --factory-startup --python bench/blender-import.py -- ADDON.zip LEVEL.bsp [ROUNDS]
# The time from choosing a level in File > Import > RenderWare World (.bsp) to the level in the
# scene (the operator's whole run: conversion, Blender's glTF import, collection), against the
# converter alone with the arguments the add-on gives it, and Blender's glTF import alone of its
# output. Medians of ROUNDS (default 5), in seconds.
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
zip_path, level = args[0], args[1]
rounds = int(args[2]) if len(args) > 2 else 5
bpy.ops.preferences.addon_install(filepath=zip_path)
bpy.ops.preferences.addon_enable(module="io_import_vantris")
addon = sys.modules["io_import_vantris"]
cli = addon.converter
program = cli.find_converter("", addon.ADDON_FOLDER)


def clear():
    for kind in ("objects", "collections", "meshes", "materials", "images"):
        blocks = getattr(bpy.data, kind)
        for block in list(blocks):
            blocks.remove(block)


converter, importer, operator = [], [], []
for _ in range(rounds):
    folder = tempfile.mkdtemp(prefix="vantris-bench-")
    target = os.path.join(folder, "level.glb")
    arguments = cli.conversion_arguments(program, level, target, cli.dictionaries_beside(level),
                                         switches=cli.converter_switches(program))
    start = time.perf_counter()
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
    converter.append(time.perf_counter() - start)
    clear()
    addon.scene.allow_old_numpy_names()
    start = time.perf_counter()
    bpy.ops.import_scene.gltf(filepath=target)
    importer.append(time.perf_counter() - start)
    shutil.rmtree(folder)
    clear()
    start = time.perf_counter()
    bpy.ops.import_scene.renderware_world(filepath=level)
    operator.append(time.perf_counter() - start)
triangles = sum(len(p.vertices) - 2 for o in bpy.data.objects if o.type == "MESH" for p in o.data.polygons)
print(f"blender-import: {os.path.getsize(level) / 1e6:.1f} MB level, {triangles} triangles, "
      f"{len(bpy.data.images)} images, medians of {rounds}:")
print(f"blender-import:   converter alone          {statistics.median(converter):7.3f} s")
print(f"blender-import:   glTF importer alone      {statistics.median(importer):7.3f} s")
print(f"blender-import:   File > Import, in all    {statistics.median(operator):7.3f} s")
