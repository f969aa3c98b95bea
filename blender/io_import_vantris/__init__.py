"""File > Import > RenderWare World (.bsp): runs vantris-cli into a temporary folder and brings in
the glTF it writes with Blender's own importer. No conversion of its own: the converter decides
every position, normal, colour and image."""
import os
import shutil
import tempfile

import bpy
from bpy.props import BoolProperty, CollectionProperty, EnumProperty, FloatProperty, StringProperty
from bpy_extras.io_utils import ImportHelper

from . import converter as cli
from . import scene

bl_info = {
    "name": "RenderWare World (.bsp) import, by Vantris",
    "author": "Vantris",
    "version": (0, 2, 1),
    "blender": (3, 4, 0),
    "location": "File > Import > RenderWare World (.bsp)",
    "description": "Imports THPS3 levels (RenderWare binary stream worlds) with their textures and "
                   "prelit colours, converted by the bundled vantris-cli",
    "category": "Import-Export",
}

ADDON_FOLDER = os.path.dirname(os.path.abspath(__file__))
# Warnings shown one by one in Blender's reports; the rest are counted (and all are printed).
SHOWN_WARNINGS = 30


class VantrisPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    converter: StringProperty(
        name="vantris-cli",
        description="The converter to run; empty: the one inside the add-on, else vantris-cli on PATH",
        subtype="FILE_PATH",
    )

    def draw(self, context):
        self.layout.prop(self, "converter")
        try:
            found = cli.find_converter(bpy.path.abspath(self.converter) if self.converter else "", ADDON_FOLDER)
            self.layout.label(text=f"Runs {found}")
        except cli.ConverterError as error:
            self.layout.label(text=str(error), icon="ERROR")


def remove_folder(path):
    """Removes the import's temporary folder; the paths that would not go, if any."""
    left = []
    shutil.rmtree(path, onerror=lambda _function, failed, _error: left.append(failed))
    return left if os.path.exists(path) else []


class ImportRenderWareWorld(bpy.types.Operator, ImportHelper):
    """Import THPS3 levels (RenderWare worlds, .bsp), with their texture dictionaries"""
    bl_idname = "import_scene.renderware_world"
    bl_label = "Import RenderWare World"
    bl_options = {"REGISTER", "UNDO", "PRESET"}

    filename_ext = ".bsp"
    filter_glob: StringProperty(default="*.bsp;*.BSP;*.txd;*.TXD;*.tdx;*.TDX", options={"HIDDEN"})
    files: CollectionProperty(type=bpy.types.OperatorFileListElement, options={"HIDDEN", "SKIP_SAVE"})
    directory: StringProperty(subtype="DIR_PATH", options={"HIDDEN", "SKIP_SAVE"})

    # Set when the import was started from Blender's window (the menu, F3): it then waits for the
    # converter between timer events. Called from a script, it runs to its end before returning.
    in_window: BoolProperty(options={"HIDDEN", "SKIP_SAVE"})

    dictionaries_beside: BoolProperty(
        name="Dictionaries beside",
        description="Use LEVEL.txd or LEVEL.tdx (any letter case) from the level's folder. Dictionaries "
                    "chosen together with the levels are used for every level",
        default=True,
    )
    reading: EnumProperty(
        name="Reading",
        description="How the file is read",
        items=(
            ("STRUCTURE", "By its structure", "The World's chunk tree, flags and version decide each sector's "
             "layout (the converter's default)"),
            ("PLAIN", "Plain", "As the window programs read it, with the plain layout"),
            ("NORMALS", "Normals", "As the window programs read it, with normals"),
            ("EXTRA_UV", "Extra UV", "As the window programs read it, with a second texture-coordinate set"),
            ("BOTH", "Normals and extra UV", "As the window programs read it, with normals and a second set"),
            ("CLASSIC", "Classic", "As VantrisClassic reads it"),
        ),
        default="STRUCTURE",
    )
    prelit: BoolProperty(
        name="Prelit lighting",
        description="Multiply each material by the level's prelit vertex colours, as the game lit it. Off, "
                    "the colours stay on the meshes as a colour attribute only",
        default=True,
    )
    unlit: BoolProperty(
        name="Shadeless",
        description="The look the game drew: no shading by Blender's lights (KHR_materials_unlit)",
        default=False,
    )
    objects: EnumProperty(
        name="Objects",
        items=(
            ("SECTOR", "One per sector", "One object for each of the world's sectors"),
            ("LEVEL", "One per level", "The sectors of a level joined into one object"),
        ),
        default="SECTOR",
    )
    scale: FloatProperty(
        name="Scale",
        description="Every position multiplied by this (one unit of the game is one metre at 1)",
        default=1.0, min=1e-6, max=1e6, soft_min=0.001, soft_max=10.0, precision=4,
    )

    def draw(self, context):
        layout = self.layout
        textures = layout.box()
        textures.label(text="Texture dictionaries", icon="TEXTURE")
        textures.prop(self, "dictionaries_beside")
        textures.label(text="Chosen .txd/.tdx: for every level")
        layout.prop(self, "reading")
        look = layout.box()
        look.label(text="Look", icon="SHADING_TEXTURE")
        look.prop(self, "prelit")
        look.prop(self, "unlit")
        layout.prop(self, "objects")
        layout.prop(self, "scale")

    def invoke(self, context, event):
        self.in_window = True
        return ImportHelper.invoke(self, context, event)

    def chosen_files(self):
        """The levels and the dictionaries chosen, as full paths."""
        if self.files and self.directory:
            paths = [os.path.join(self.directory, item.name) for item in self.files if item.name]
        else:
            paths = [self.filepath] if self.filepath else []
        paths = [bpy.path.abspath(path) for path in paths]
        levels = [path for path in paths if not cli.is_dictionary(path)]
        dictionaries = [path for path in paths if cli.is_dictionary(path)]
        return levels, dictionaries

    def execute(self, context):
        levels, dictionaries = self.chosen_files()
        if not levels:
            self.report({"ERROR"}, "No level (.bsp) was chosen")
            return {"CANCELLED"}
        missing = [path for path in levels + dictionaries if not os.path.isfile(path)]
        if missing:
            self.report({"ERROR"}, f"{missing[0]}: no such file")
            return {"CANCELLED"}
        # The import is Blender's own glTF importer, an add-on a user can turn off.
        if not hasattr(bpy.types, "IMPORT_SCENE_OT_gltf"):
            self.report({"ERROR"}, "Blender's glTF importer is off: enable the add-on "
                                   "\"Import-Export: glTF 2.0 format\" in Preferences > Add-ons")
            return {"CANCELLED"}
        preferences = context.preferences.addons[__package__].preferences
        try:
            program = cli.find_converter(
                bpy.path.abspath(preferences.converter) if preferences.converter else "", ADDON_FOLDER)
            switches = cli.converter_switches(program)
        except cli.ConverterError as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        self._temporary = tempfile.mkdtemp(prefix="vantris-")
        self._timer = None
        context.window_manager.progress_begin(0, 1000)
        # The run waits for each conversion in steps: in Blender's window between timer events,
        # so that the window stays drawn and Esc stops it; without a window, one step after another.
        self._steps = self.run(context, program, switches, levels, dictionaries, self._temporary)
        if not self.in_window or context.window is None or bpy.app.background:
            while True:
                result = self.step(context)
                if result is not None:
                    return result
        self._timer = context.window_manager.event_timer_add(0.05, window=context.window)
        context.window_manager.modal_handler_add(self)
        return {"RUNNING_MODAL"}

    def step(self, context):
        """Runs the import on to its next wait; the operator's result once it has ended."""
        try:
            next(self._steps)
            return None
        except StopIteration as done:
            self.finish(context)
            return done.value
        except BaseException:
            self.finish(context)
            raise

    def modal(self, context, event):
        if event.type == "ESC":
            self.cancel(context)
            self.report({"WARNING"}, "Import stopped: nothing was added")
            return {"CANCELLED"}
        if event.type == "TIMER":
            result = self.step(context)
            if result is not None:
                return result
        return {"RUNNING_MODAL"}

    def cancel(self, context):
        """Stopped by the user, or by Blender (a file loaded, the window closed)."""
        if getattr(self, "_steps", None) is not None:
            self._steps.close()  # the converter is stopped where the run waited for it
        self.finish(context)

    def finish(self, context):
        """Whatever way the run ended: the progress indicator and the temporary folder go."""
        if getattr(self, "_temporary", None) is None:
            return
        if self._timer is not None:
            context.window_manager.event_timer_remove(self._timer)
            self._timer = None
        context.window_manager.progress_end()
        for left in remove_folder(self._temporary):
            self.report({"WARNING"}, f"a temporary file could not be removed: {left}")
        self._temporary = None

    def run(self, context, program, switches, levels, dictionaries, temporary):
        """The whole import as a generator: it yields while a conversion runs."""
        window_manager = context.window_manager
        steps = 2 * len(levels)  # a conversion and an import for each level
        warnings, errors, converted = [], [], []
        for index, level in enumerate(levels):
            target = os.path.join(temporary, str(index), "level.glb")
            os.mkdir(os.path.dirname(target))
            chosen = cli.dictionaries_beside(level) if self.dictionaries_beside else []
            chosen += [path for path in dictionaries if path not in chosen]
            try:
                arguments = cli.conversion_arguments(program, level, target, chosen, self.reading, self.unlit,
                                                     self.scale, switches)
                failed = yield from self.convert(arguments, warnings, errors,
                                      lambda fraction: window_manager.progress_update(
                                          int(1000 * (index + fraction) / steps)))
            except cli.ConverterError as error:
                errors.append(f"{level}: {error}")
                continue
            if not failed and not os.path.isfile(target):
                errors.append(f"{level}: the converter wrote no model")
            elif not failed:
                converted.append((level, target, bool(chosen)))
        for warning in warnings[:SHOWN_WARNINGS]:
            self.report({"WARNING"}, warning)
        if len(warnings) > SHOWN_WARNINGS:
            self.report({"WARNING"}, f"{len(warnings) - SHOWN_WARNINGS} more warnings (all in the system console)")
        for warning in warnings:
            print(f"vantris import: warning: {warning}")
        if errors:
            for error in errors:
                self.report({"ERROR"}, error)
            return {"CANCELLED"}

        state = scene.SceneState(context)
        late_warnings = []
        try:
            for index, (level, glb, with_dictionary) in enumerate(converted):
                name = os.path.splitext(os.path.basename(level))[0]
                _collection, missing = scene.import_level(context, glb, name, os.path.dirname(level), self.prelit,
                                                          self.objects == "LEVEL")
                # With a dictionary the converter has told of each texture it lacks.
                if missing and not with_dictionary:
                    late_warnings.append(
                        f"{level}: no texture dictionary beside it ({name}.txd or {name}.tdx) nor chosen: "
                        f"{len(missing)} textures are missing ({', '.join(sorted(missing)[:8])}"
                        f"{', ...' if len(missing) > 8 else ''})")
                window_manager.progress_update(int(1000 * (len(levels) + index + 1) / steps))
        except BaseException as error:
            state.restore()
            if not isinstance(error, Exception):
                raise  # stopped (Ctrl-C): the scene is put back, and the stop goes on
            # Its last line says what failed; the traceback before it is the importer's inside.
            reason = (str(error).strip().splitlines() or ["no reason given"])[-1]
            self.report({"ERROR"}, f"{level}: Blender's glTF importer failed: {reason}")
            return {"CANCELLED"}
        for warning in late_warnings:
            self.report({"WARNING"}, warning)
        self.report({"INFO"}, f"Imported {len(converted)} level{'s' if len(converted) != 1 else ''}")
        return {"FINISHED"}

    @staticmethod
    def convert(arguments, warnings, errors, progress):
        """Runs one conversion to its end, its messages into the lists, yielding while it runs;
        whether it failed."""
        conversion = cli.Conversion(arguments)
        told = False
        try:
            while True:
                yield
                for message in conversion.messages(wait=0.02):
                    kind = message.get("type")
                    if kind == "progress" and message.get("bytes_total"):
                        progress(min(1.0, message["bytes_done"] / message["bytes_total"]))
                    elif kind == "warning":
                        warnings.append(message.get("message", ""))
                    elif kind == "error":
                        errors.append(message.get("message", ""))
                        told = True
                if conversion.finished():
                    break
        except BaseException:
            # Stopped (Esc, Ctrl-C, the generator closed) or failed around it: no run stays.
            conversion.stop()
            raise
        conversion.wait()
        for message in conversion.messages():
            if message.get("type") == "error":
                errors.append(message.get("message", ""))
                told = True
            elif message.get("type") == "warning":
                warnings.append(message.get("message", ""))
        # A message the converter tells as text only, as for a person, still reaches the user.
        for line in conversion.text:
            if line.startswith("vantris-cli: warning: "):
                warnings.append(line[len("vantris-cli: warning: "):])
        if conversion.status() != 0 and not told:
            text = " ".join(line for line in conversion.text if line) or f"exit status {conversion.status()}"
            errors.append(f"{arguments[-1]}: the converter failed: {text}")
        progress(1.0)
        return conversion.status() != 0


def menu_entry(self, context):
    self.layout.operator(ImportRenderWareWorld.bl_idname, text="RenderWare World (.bsp)")


CLASSES = (VantrisPreferences, ImportRenderWareWorld)


def register():
    for cls in CLASSES:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_import.append(menu_entry)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(menu_entry)
    for cls in reversed(CLASSES):
        bpy.utils.unregister_class(cls)
