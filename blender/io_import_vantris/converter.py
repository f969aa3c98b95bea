"""vantris-cli as the import runs it: where it is, the arguments it is given, and what it says
back (its --messages json lines). No Blender here: the conversion is all the converter's."""
import json
import os
import queue
import re
import shutil
import stat
import subprocess
import sys
import threading

CONVERTER_NAME = "vantris-cli.exe" if sys.platform == "win32" else "vantris-cli"
DICTIONARY_EXTENSIONS = (".txd", ".tdx")

# The import's reading choices and the converter's switches for them.
READING_SWITCHES = {
    "STRUCTURE": [],
    "PLAIN": ["--layout", "plain"],
    "NORMALS": ["--layout", "normals"],
    "EXTRA_UV": ["--layout", "extra-uv"],
    "BOTH": ["--layout", "both"],
    "CLASSIC": ["--classic"],
}


class ConverterError(Exception):
    """Why the import cannot run the converter, in words for the user."""


def find_converter(preferred, addon_folder):
    """The converter to run: the one the add-on's preferences name, else the one inside the
    add-on, else vantris-cli on PATH."""
    if preferred:
        if not os.path.isfile(preferred):
            raise ConverterError(f"the converter the add-on's preferences name does not exist: {preferred}")
        return preferred
    bundled = os.path.join(addon_folder, CONVERTER_NAME)
    if os.path.isfile(bundled):
        # Blender unpacks an add-on's zip without the files' modes: the program inside is not
        # executable until it is made so.
        if os.name == "posix" and not os.access(bundled, os.X_OK):
            mode = os.stat(bundled).st_mode
            os.chmod(bundled, mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        return bundled
    found = shutil.which("vantris-cli")
    if found:
        return found
    raise ConverterError("vantris-cli was not found: not in the add-on's folder, not on PATH, and "
                         "none named in the add-on's preferences")


_switches_seen = {}


def converter_switches(converter):
    """The switches this converter's --help names, so that the import asks only for what it
    knows (and says so when the user asks for one it does not)."""
    try:
        key = (converter, os.stat(converter).st_mtime_ns)
    except OSError:
        key = (converter, None)
    if key not in _switches_seen:
        try:
            done = subprocess.run([converter, "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=60, creationflags=_NO_WINDOW)
        except (OSError, subprocess.SubprocessError) as error:
            raise ConverterError(f"{converter} does not run: {error}") from error
        text = done.stdout.decode("utf-8", "replace")
        _switches_seen[key] = set(re.findall(r"--[a-z][a-z0-9-]*", text))
    return _switches_seen[key]


def dictionaries_beside(level):
    """LEVEL.txd or LEVEL.tdx in the level's folder, in any case, as the game keeps them."""
    folder = os.path.dirname(os.path.abspath(level))
    stem = os.path.splitext(os.path.basename(level))[0].casefold()
    wanted = {stem + extension for extension in DICTIONARY_EXTENSIONS}
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return []
    return [os.path.join(folder, name) for name in names
            if name.casefold() in wanted and os.path.isfile(os.path.join(folder, name))]


def is_dictionary(path):
    return os.path.splitext(path)[1].casefold() in DICTIONARY_EXTENSIONS


def conversion_arguments(converter, level, target, dictionaries, reading="STRUCTURE", unlit=False, scale=1.0,
                         switches=frozenset()):
    """The command line that converts `level` into the .glb `target`: images embedded, so the
    document is all Blender reads, and JSON messages to report from."""
    arguments = [converter, "--messages", "json", "-o", target, "--embed-textures"]
    for dictionary in dictionaries:
        arguments += ["--textures", dictionary]
    # A converter that finds the dictionary beside the level by itself is told not to when the
    # user gave none and turned that off.
    if not dictionaries and "--no-textures" in switches:
        arguments.append("--no-textures")
    arguments += READING_SWITCHES[reading]
    wanted = []
    if unlit:
        wanted.append(("--unlit", [], "the shadeless look"))
    if scale != 1.0:
        wanted.append(("--scale", [format(scale, ".9g")], "a scale"))
    for switch, values, purpose in wanted:
        if switch not in switches:
            raise ConverterError(f"this vantris-cli has no {switch} switch for {purpose}: "
                                 "a newer one is needed")
        arguments += [switch] + values
    # The level is never taken for a switch, whatever its name.
    arguments += ["--", level]
    return arguments


_NO_WINDOW = getattr(subprocess, "CREATE_NO_WINDOW", 0)  # no console window flashing up on Windows


class Conversion:
    """One run of the converter, read as it goes: messages() hands over what it said since."""

    def __init__(self, arguments):
        try:
            self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, creationflags=_NO_WINDOW)
        except OSError as error:
            raise ConverterError(f"{arguments[0]} does not run: {error}") from error
        self.lines = queue.Queue()
        self.text = []  # standard error: a usage error, or what a crash left
        self.readers = [threading.Thread(target=self._read_messages, daemon=True),
                        threading.Thread(target=self._read_text, daemon=True)]
        for reader in self.readers:
            reader.start()

    def _read_messages(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").strip()
            if not line:
                continue
            try:
                message = json.loads(line)
            except ValueError:
                message = None
            if not isinstance(message, dict) or "type" not in message:
                message = {"type": "error", "message": line}
            self.lines.put(message)

    def _read_text(self):
        for raw in self.process.stderr:
            self.text.append(raw.decode("utf-8", "replace").rstrip())

    def messages(self, wait=0.0):
        """What the converter said since the last call, waiting up to `wait` seconds for a line."""
        found = []
        try:
            found.append(self.lines.get(timeout=wait) if wait > 0 else self.lines.get_nowait())
            while True:
                found.append(self.lines.get_nowait())
        except queue.Empty:
            return found

    def finished(self):
        return self.process.poll() is not None and not any(reader.is_alive() for reader in self.readers)

    def wait(self, timeout=None):
        self.process.wait(timeout)
        for reader in self.readers:
            reader.join()

    def status(self):
        return self.process.returncode

    def stop(self):
        """Ends the run: the converter removes its own temporary files on SIGTERM."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for reader in self.readers:
            reader.join(10)
