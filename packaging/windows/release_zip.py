#!/usr/bin/python3
"""An executable inside a release's Windows zip (octovuelco.exe, or
octovuelco-hex.exe): taken out, or replaced with every other entry kept as it
was (names, times, modes, order). The entry is the one named as EXE is.

    release_zip.py get ZIP EXE    writes the zip's executable to EXE
    release_zip.py put ZIP EXE    puts EXE in the zip in its place
    release_zip.py names          names the zip's executables, one a line
"""
import os
import sys
import zipfile


# The zip's executables: what is signed, traced, and put on PATH by the channels.
EXECUTABLES = ("octovuelco.exe", "octovuelco-hex.exe")


def exe_entry(z, name):
    """The one entry called name, at the top or in one folder."""
    names = [n for n in z.namelist() if n.split("/")[-1] == name]
    if len(names) != 1:
        raise ValueError(f"{z.filename}: {len(names)} entries named {name}, not one")
    return names[0]


def get(path, name):
    with zipfile.ZipFile(path) as z:
        return z.read(exe_entry(z, name))


def put(path, data, name):
    with zipfile.ZipFile(path) as old, zipfile.ZipFile(path + ".new", "w") as new:
        entry = exe_entry(old, name)
        for info in old.infolist():
            new.writestr(info, data if info.filename == entry else old.read(info),
                         compress_type=info.compress_type)
    os.replace(path + ".new", path)


def main():
    if sys.argv[1:] == ["names"]:
        print("\n".join(EXECUTABLES))
        return
    if len(sys.argv) != 4 or sys.argv[1] not in ("get", "put"):
        sys.exit("usage: release_zip.py get|put ZIP EXE, or release_zip.py names")
    action, path, exe = sys.argv[1:]
    name = os.path.basename(exe)
    if name not in EXECUTABLES:
        sys.exit(f"release_zip.py: {exe}: not named as an executable of the zip ({', '.join(EXECUTABLES)})")
    try:
        if action == "get":
            with open(exe, "wb") as f:
                f.write(get(path, name))
        else:
            with open(exe, "rb") as f:
                put(path, f.read(), name)
    except (OSError, ValueError, zipfile.BadZipFile) as e:
        sys.exit(f"release_zip.py: {e}")


if __name__ == "__main__":
    main()
