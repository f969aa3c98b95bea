# Run by Blender's window (see addon-window): blender --enable-event-simulate --python addon-window.py --
#   ADDON.zip LEVEL.bsp TRIANGLES SLOW_CONVERTER
# As a user does it: File > Import > RenderWare World (.bsp), the level chosen, Import; the import
# waits for the converter between timer events. First a real import runs to its end, then one
# with a converter that never ends is stopped with Esc.
import os
import sys
import tempfile

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from blender_support import install_add_on, script_arguments

zip_path, level, triangles, slow = script_arguments()[:4]
MODULE = "io_import_vantris"
failures = []
steps = []  # what the timers do next, in order


def leftovers():
    """The imports' temporary folders (Blender's and the X server's own are not theirs)."""
    return sorted(name for name in os.listdir(tempfile.gettempdir()) if name.startswith("vantris-"))


def in_window():
    window = bpy.context.window_manager.windows[0]
    area = next(a for a in window.screen.areas if a.type == "VIEW_3D")
    region = next(r for r in area.regions if r.type == "WINDOW")
    return bpy.context.temp_override(window=window, area=area, region=region)


def choose():
    """File > Import > RenderWare World (.bsp): the file browser opens with the level chosen."""
    with in_window():
        bpy.ops.import_scene.renderware_world("INVOKE_DEFAULT", filepath=level)


def accept():
    """The file browser's Import button, once the browser has been drawn."""
    for window in bpy.context.window_manager.windows:
        for area in window.screen.areas:
            if area.type == "FILE_BROWSER":
                seen = steps_state.get("browser", 0) + 1
                steps_state["browser"] = seen
                if seen < 5:
                    return False  # half a second for the browser to settle
                steps_state["browser"] = 0
                region = next(r for r in area.regions if r.type == "WINDOW")
                with bpy.context.temp_override(window=window, area=area, region=region):
                    bpy.ops.file.execute()
                return True
    return False  # the browser is not open yet


def converting():
    """The import waits for the converter, the window live, before the level is there."""
    if bpy.data.collections.get("park") is not None and not leftovers():
        failures.append("the import did not wait for the converter in the window")
    return True


def check_real():
    collection = bpy.data.collections.get("park")
    if collection is None:
        return False  # not there yet: the timer comes back
    found = sum(len(p.vertices) - 2 for o in collection.objects if o.type == "MESH" for p in o.data.polygons)
    if found != int(triangles):
        failures.append(f"{found} triangles imported, the world has {triangles}")
    if leftovers():
        failures.append(f"left behind after the import: {leftovers()}")
    print(f"addon-window: imported in the window: {found} triangles")
    return True


def undo():
    """Ctrl-Z takes the whole import back, as one step."""
    with in_window():
        bpy.ops.ed.undo()
    if bpy.data.collections.get("park") is not None or any(o.name.startswith("park ") for o in bpy.data.objects):
        failures.append("undo left the import in the scene")
    else:
        print("addon-window: undo took the import back")
    return True


def slow_converter():
    bpy.context.preferences.addons[MODULE].preferences.converter = slow
    steps_state["before"] = sorted(o.name for o in bpy.data.objects)


def press_escape():
    if not leftovers():
        return False  # the converter has not started yet
    window = bpy.context.window_manager.windows[0]
    window.event_simulate(type="ESC", value="PRESS")
    window.event_simulate(type="ESC", value="RELEASE")
    return True


def check_stopped():
    if leftovers():
        return False
    if sorted(o.name for o in bpy.data.objects) != steps_state["before"]:
        failures.append("the stopped import added objects")
    print("addon-window: Esc stopped the import, its temporary folder gone")
    return True


steps_state = {}
steps = [choose, accept, converting, check_real, undo, slow_converter, choose, accept, press_escape, check_stopped]
waited = [0]


def tick():
    """Each step in turn; a step that returns False is tried again, for at most 60 s in all."""
    waited[0] += 1
    if waited[0] > 600:
        failures.append(f"timed out at {steps[0].__name__}")
        steps.clear()
    elif steps[0]() is not False:
        steps.pop(0)
    if steps:
        return 0.1
    print(f"addon-window: {len(failures)} failures")
    for failure in failures:
        print(f"addon-window: {failure}")
    sys.stdout.flush()
    os._exit(1 if failures else 0)


install_add_on(zip_path, MODULE)
bpy.app.timers.register(tick, first_interval=1.0)
