#!/usr/bin/python3
"""The octovuelco.exe inside a release's Windows zip: taken out, or replaced
with every other entry kept as it was (names, times, modes, order).

    release_zip.py get ZIP EXE    writes the zip's executable to EXE
    release_zip.py put ZIP EXE    puts EXE in the zip in its place
"""
import os
import sys
import zipfile


def exe_entry(z):
    """The one entry that is the executable, at the top or in one folder."""
    names = [n for n in z.namelist() if n.split("/")[-1] == "octovuelco.exe"]
    if len(names) != 1:
        raise ValueError(f"{z.filename}: {len(names)} entries named octovuelco.exe, not one")
    return names[0]


def get(path):
    with zipfile.ZipFile(path) as z:
        return z.read(exe_entry(z))


def put(path, data):
    with zipfile.ZipFile(path) as old, zipfile.ZipFile(path + ".new", "w") as new:
        entry = exe_entry(old)
        for info in old.infolist():
            new.writestr(info, data if info.filename == entry else old.read(info),
                         compress_type=info.compress_type)
    os.replace(path + ".new", path)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("get", "put"):
        sys.exit("usage: release_zip.py get|put ZIP EXE")
    action, path, exe = sys.argv[1:]
    try:
        if action == "get":
            with open(exe, "wb") as f:
                f.write(get(path))
        else:
            with open(exe, "rb") as f:
                put(path, f.read())
    except (OSError, ValueError, zipfile.BadZipFile) as e:
        sys.exit(f"release_zip.py: {e}")


if __name__ == "__main__":
    main()
