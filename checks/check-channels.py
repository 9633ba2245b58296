#!/usr/bin/python3
"""Checks the channels' recipes that scripts/release.sh wrote in OUTDIR/channels
against the rules each channel's reviewers apply, offline, and against the
release files beside them: winget's multi-file manifest, the Scoop manifest,
the MSYS2 and AUR PKGBUILDs (bash -n, shellcheck, makepkg --printsrcinfo as an
unprivileged user). The AUR package is built for real by makepkg from the
release's own source tarball, and its octovuelco must dump a file exactly;
the MSYS2 package is built and installed by its PKGBUILD's own functions, and
its files must lie where MSYS2's packages put theirs.

    check-channels.py OUTDIR [--no-build] [--publish [--signed]]

By default the project's placeholder addresses (.invalid) are accepted, and
said to be there. --publish is for recipes about to be submitted: it refuses
any placeholder, a SHA256SUMS that is not the files in OUTDIR (those about to
be uploaded), and with --signed a Windows executable without a signature.

Needs: scripts/setup.sh test, and root (makepkg runs as nobody).
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "packaging", "windows")]
import authenticode  # noqa: E402  (beside this script)
import release_zip  # noqa: E402  (with the zip's other tools)

# The winget manifest version, from the one place the recipes take it.
with open(os.path.join(HERE, "..", "cmake", "channels.cmake"), encoding="utf-8") as f:
    WINGET_MANIFEST_VERSION = re.search(r"set\(WINGET_MANIFEST_VERSION (\S+)\)", f.read()).group(1)
NOBODY = 65534

failed = False


def check(what, ok, why=""):
    global failed
    print(("ok   " if ok else "FAIL ") + what + ("" if ok or not why else ": " + why))
    failed |= not ok


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def winget(root, version, zip_path):
    folders = [d for d, _, files in os.walk(root) if any(f.endswith(".yaml") for f in files)]
    check("winget: one manifest folder", len(folders) == 1, str(folders))
    if len(folders) != 1:
        return
    folder = folders[0]
    manifests = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            text = f.read()
        # YAML would read 1.10 as a number: what must stay text is checked as text.
        manifests[name] = (yaml.safe_load(text), text)
    by_type = {}
    for name, (m, _) in manifests.items():
        by_type.setdefault(m.get("ManifestType"), []).append((name, m))
    for kind in ("version", "installer", "defaultLocale"):
        check(f"winget: exactly one {kind} manifest", len(by_type.get(kind, [])) == 1)
    if any(len(by_type.get(k, [])) != 1 for k in ("version", "installer", "defaultLocale")):
        return
    ident = by_type["version"][0][1]["PackageIdentifier"]

    required = {
        "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale"],
        "installer": ["PackageIdentifier", "PackageVersion", "InstallerType", "NestedInstallerType",
                      "NestedInstallerFiles", "Installers"],
        "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                          "PackageName", "License", "ShortDescription"],
        "locale": ["PackageIdentifier", "PackageVersion", "PackageLocale"],
    }
    for name, (m, text) in manifests.items():
        kind = m.get("ManifestType")
        check(f"winget {name}: a known manifest type", kind in required, str(kind))
        missing = [k for k in required.get(kind, []) + ["ManifestVersion"] if m.get(k) in (None, "")]
        check(f"winget {name}: every required field", not missing, f"missing {missing}")
        check(f"winget {name}: one identifier", m.get("PackageIdentifier") == ident,
              f"{m.get('PackageIdentifier')} is not {ident}")
        check(f"winget {name}: the version {version}, as text",
              m.get("PackageVersion") == version and isinstance(m.get("PackageVersion"), str),
              repr(m.get("PackageVersion")))
        check(f"winget {name}: manifest version {WINGET_MANIFEST_VERSION}",
              str(m.get("ManifestVersion")) == WINGET_MANIFEST_VERSION, str(m.get("ManifestVersion")))
        schema = f"$schema=https://aka.ms/winget-manifest.{kind}.{WINGET_MANIFEST_VERSION}.schema.json"
        check(f"winget {name}: names its schema", schema in text.splitlines()[0])
        expected = f"{ident}.yaml" if kind == "version" else (
            f"{ident}.installer.yaml" if kind == "installer" else f"{ident}.locale.{m.get('PackageLocale')}.yaml")
        check(f"winget {name}: named for its content", name == expected, f"want {expected}")

    parts = ident.split(".")
    check("winget: identifier of 2 to 8 parts of at most 32 characters",
          2 <= len(parts) <= 8 and all(re.fullmatch(r'[^.\s\\/:*?"<>|\x01-\x1f]{1,32}', p) for p in parts), ident)
    want_folder = os.path.join(root, "manifests", ident[0].lower(), *parts, version)
    check("winget: the winget-pkgs folder layout", os.path.normpath(folder) == os.path.normpath(want_folder),
          f"{folder}, want {want_folder}")
    default = by_type["defaultLocale"][0][1]
    check("winget: the version manifest's DefaultLocale is the default locale's",
          by_type["version"][0][1]["DefaultLocale"] == default["PackageLocale"])
    check("winget: a short description of 3 to 256 characters", 3 <= len(default["ShortDescription"]) <= 256)
    notes = default.get("ReleaseNotesUrl", "")
    check("winget: the release notes of this version", notes.startswith("https://") and version in notes, notes)
    for name, m in by_type["defaultLocale"] + by_type.get("locale", []):
        tags = m.get("Tags") or []
        check(f"winget {name}: at most 16 tags, lower case, no spaces, at most 40 characters",
              len(tags) <= 16 and all(isinstance(t, str) and t == t.lower() and " " not in t and len(t) <= 40
                                      for t in tags), str(tags))

    installer = by_type["installer"][0][1]
    check("winget: a zip holding a portable command",
          installer["InstallerType"] == "zip" and installer["NestedInstallerType"] == "portable")
    with zipfile.ZipFile(zip_path) as z:
        entries = set(z.namelist())
    aliases = []
    for nested in installer["NestedInstallerFiles"]:
        path = nested.get("RelativeFilePath", "")
        segments = path.replace("\\", "/").split("/")
        check(f"winget: nested file {path} stays inside the zip",
              ".." not in segments and not path.startswith(("\\", "/")) and ":" not in path)
        check(f"winget: nested file {path} is the .exe as it lies in the zip",
              "/".join(segments) in entries and path.endswith(".exe"), f"the zip holds {sorted(entries)}")
        alias = nested.get("PortableCommandAlias", "")
        aliases.append(alias)
        check(f"winget: alias '{alias}' of 1 to 40 characters", 1 <= len(alias) <= 40)
    check("winget: aliases unique", len(aliases) == len(set(aliases)))
    nested = sorted(n.get("RelativeFilePath", "").replace("\\", "/").split("/")[-1]
                    for n in installer["NestedInstallerFiles"])
    check("winget: the command and the drop target, each on PATH", nested == sorted(release_zip.EXECUTABLES),
          str(nested))
    digest = sha256(zip_path)
    for entry in installer["Installers"]:
        check("winget: installer for x64", entry.get("Architecture") == "x64")
        url = entry.get("InstallerUrl", "")
        check("winget: the address of this release's zip",
              url.startswith("https://") and url.endswith("/" + os.path.basename(zip_path)), url)
        given = entry.get("InstallerSha256")
        check("winget: the zip's SHA-256, as text",
              isinstance(given, str) and re.fullmatch(r"[0-9A-Fa-f]{64}", given) and given.lower() == digest,
              f"{given!r}, the zip's is {digest}")


def scoop(path, version, zip_path):
    with open(path, encoding="utf-8") as f:
        m = json.load(f)
    missing = [k for k in ("version", "description", "homepage", "license", "bin", "checkver", "autoupdate")
               if not m.get(k)]
    check("scoop: every required field", not missing, f"missing {missing}")
    check(f"scoop: the version {version}", m.get("version") == version, repr(m.get("version")))
    arch = m.get("architecture", {}).get("64bit", {})
    url, given, top = arch.get("url", ""), arch.get("hash", ""), arch.get("extract_dir", "")
    digest = sha256(zip_path)
    check("scoop: the address of this release's zip",
          url.startswith("https://") and url.endswith("/" + os.path.basename(zip_path)), url)
    check("scoop: the zip's SHA-256", given.lower().removeprefix("sha256:") == digest,
          f"{given}, the zip's is {digest}")
    with zipfile.ZipFile(zip_path) as z:
        entries = set(z.namelist())
    bins = m.get("bin") if isinstance(m.get("bin"), list) else [m.get("bin")]
    check("scoop: bin carries the command and the drop target", sorted(bins) == sorted(release_zip.EXECUTABLES),
          str(bins))
    for b in bins:
        inside = f"{top}/{b}" if top else b
        check(f"scoop: bin {b} is in the zip (under {top or 'its top'})", inside in entries,
              f"the zip holds {sorted(entries)}")
    auto = m.get("autoupdate", {}).get("architecture", {}).get("64bit", {})
    check("scoop: the autoupdate address, with this version, is this release's",
          auto.get("url", "").replace("$version", version) == url, auto.get("url", ""))
    check("scoop: the autoupdate folder, with this version, is this release's",
          auto.get("extract_dir", "").replace("$version", version) == top, auto.get("extract_dir", ""))
    regex = m.get("checkver", {}).get("regex", "")
    found = re.search(regex, os.path.basename(zip_path)) if regex else None
    check("scoop: checkver finds this version in the zip's name",
          bool(found) and found.group(1) == version, regex)


def as_nobody(args, cwd, env=None):
    base = {"PATH": "/usr/bin:/bin", "HOME": cwd, "LC_ALL": "C.UTF-8"}
    base.update(env or {})
    return run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "env", "-i"]
               + [f"{k}={v}" for k, v in base.items()] + args, cwd=cwd)


def pkgbuild_values(path, names, env):
    """The PKGBUILD's arrays, as bash sees them: {name: [values]}."""
    script = 'source "$1"; shift; for n; do declare -n a=$n; printf "%s=%s\\n" "$n" "${a[@]}"; done'
    out = run(["bash", "-c", script, "_", path] + names, env={**os.environ, **env}).stdout
    values = {n: [] for n in names}
    for line in out.splitlines():
        name, _, value = line.partition("=")
        values[name] = value.split(" ") if value else []
    return values


def pkgbuild(label, path, version, tarball, env, work):
    text = open(path, encoding="utf-8").read()
    check(f"{label}: bash -n", run(["bash", "-n", path]).returncode == 0)
    # makepkg sets pkgdir and srcdir, and reads the arrays the file only sets.
    lint = run(["shellcheck", "-s", "bash", "-e", "SC2034,SC2154,SC2164", path])
    check(f"{label}: shellcheck", lint.returncode == 0, lint.stdout)
    folder = tempfile.mkdtemp(dir=work)
    shutil.copy(path, os.path.join(folder, "PKGBUILD"))
    os.chown(folder, NOBODY, NOBODY)
    info = as_nobody(["makepkg", "--printsrcinfo"], folder, env)
    check(f"{label}: makepkg --printsrcinfo", info.returncode == 0, info.stderr)
    values = pkgbuild_values(path, ["pkgver", "sha256sums", "source"], env)
    check(f"{label}: version {version}", values["pkgver"] == [version], str(values["pkgver"]))
    check(f"{label}: the source tarball's SHA-256", values["sha256sums"] == [sha256(tarball)],
          f"{values['sha256sums']}, the tarball's is {sha256(tarball)}")
    check(f"{label}: the address of this release's source tarball",
          len(values["source"]) == 1 and values["source"][0].endswith("/" + os.path.basename(tarball)),
          str(values["source"]))
    return text, info.stdout


# Where MSYS2's own packages put things: what a package may install, and
# what this one must.
MSYS2_FOLDERS = ("bin/", "share/doc/octovuelco/", "share/licenses/octovuelco/", "share/man/")
MSYS2_FILES = {"bin/octovuelco.exe", "bin/octovuelco-hex.exe", "share/licenses/octovuelco/LICENSE",
               "share/doc/octovuelco/memory-images.md", "share/doc/octovuelco/memory-images.es.md",
               "share/man/man1/octovuelco.1.gz", "share/man/es/man1/octovuelco.1.gz"}


def msys2_package(path, tarball, env, work):
    """The PKGBUILD's build() and package() as makepkg-mingw runs them, with
    Debian's mingw-w64 compiler for MSYS2's (the layout does not depend on
    it) and without the tests, which check-packagers.sh runs in UCRT64."""
    here = tempfile.mkdtemp(dir=work)
    srcdir, pkgdir = os.path.join(here, "src"), os.path.join(here, "pkg")
    os.makedirs(srcdir)
    shutil.unpack_archive(tarball, srcdir)
    script = r"""set -e
source "$1"
srcdir=$2 pkgdir=$3
check_option() { [ "$2" = n ]; }
cmake() {
  case $1 in
    --build | --install) command cmake "$@" ;;
    *) command cmake "$@" -DOCTOVUELCO_DEVELOPER_MODE=OFF \
         -DCMAKE_TOOLCHAIN_FILE="$srcdir/$_realname-$pkgver/cmake/toolchains/mingw-w64-x86_64.cmake" ;;
  esac
}
cd "$srcdir"
build > "$srcdir/build.log"
package
"""
    made = run(["bash", "-c", script, "_", path, srcdir, pkgdir], env={**os.environ, **env})
    check("msys2: build() and package() run", made.returncode == 0, (made.stdout + made.stderr)[-3000:])
    prefix = os.path.join(pkgdir, env["MINGW_PREFIX"].lstrip("/"))
    files = sorted(os.path.relpath(os.path.join(d, f), prefix) for d, _, names in os.walk(pkgdir) for f in names)
    print("     " + "\n     ".join(os.path.join(env["MINGW_PREFIX"], f) for f in files))
    stray = [f for f in files if f.startswith("..") or not f.startswith(MSYS2_FOLDERS)]
    check("msys2: every file in bin/, share/doc/octovuelco/, share/licenses/octovuelco/ or share/man/",
          not stray, str(stray))
    missing = sorted(MSYS2_FILES - set(files))
    check("msys2: the program, the licence, both guides and both man pages", not missing, str(missing))


def msys2(path, version, tarball, work, build):
    env = {"MINGW_PACKAGE_PREFIX": "mingw-w64-ucrt-x86_64", "MINGW_PREFIX": "/ucrt64", "MSYSTEM": "UCRT64"}
    text, _ = pkgbuild("msys2 PKGBUILD", path, version, tarball, env, work)
    values = pkgbuild_values(path, ["mingw_arch", "license", "msys2_references", "groups", "pkgname"], env)
    # The environments CI builds and tests in: UCRT64's GCC and CLANG64's clang.
    check("msys2: mingw_arch names only environments CI builds",
          values["mingw_arch"] and set(values["mingw_arch"]) <= {"ucrt64", "clang64"}, str(values["mingw_arch"]))
    check("msys2: an SPDX licence", all(v.startswith("spdx:") for v in values["license"] or ["none"]))
    check("msys2: msys2_references", bool(values["msys2_references"]))
    check("msys2: in the eda group", values["groups"] == ["mingw-w64-ucrt-x86_64-eda"], str(values["groups"]))
    check("msys2: named by the environment's prefix", values["pkgname"] == ["mingw-w64-ucrt-x86_64-octovuelco"])
    # The steps check-packagers.sh proves with the UCRT compiler: the release
    # preset's generator and build type, developer mode, every test.
    for step in ("-GNinja", "-DCMAKE_BUILD_TYPE=Release", "-DOCTOVUELCO_DEVELOPER_MODE=ON", "ctest"):
        check(f"msys2: builds with {step}, as CI does", step in text)
    if build:
        msys2_package(path, tarball, env, work)


def aur(folder, version, tarball, work, build):
    path = os.path.join(folder, "PKGBUILD")
    _, printed = pkgbuild("aur PKGBUILD", path, version, tarball, {}, work)
    with open(os.path.join(folder, ".SRCINFO"), encoding="utf-8") as f:
        check("aur: .SRCINFO is what makepkg prints", f.read() == printed)
    if not build:
        return
    here = tempfile.mkdtemp(dir=work)
    shutil.copy(path, here)
    shutil.copy(tarball, here)  # its name is the one source= gives it: no download
    for d, _, files in os.walk(here):
        for name in [d] + [os.path.join(d, f) for f in files]:
            os.chown(name, NOBODY, NOBODY)
    made = as_nobody(["makepkg", "--nodeps", "--noconfirm"], here)
    tests = re.findall(r"^.*tests passed.*$", made.stdout, re.M)
    check(f"aur: makepkg builds, tests ({'; '.join(tests)}) and packages it", made.returncode == 0,
          (made.stdout + made.stderr)[-3000:])
    exe = os.path.join(here, "pkg", "octovuelco", "usr", "bin", "octovuelco")
    smoke = run([os.path.join(HERE, "smoke.sh"), exe]) if os.path.exists(exe) else None
    check("aur: the packaged octovuelco writes the exact text", smoke is not None and smoke.returncode == 0,
          smoke.stdout if smoke else "(no executable)")
    packages = [f for f in os.listdir(here) if f.startswith(f"octovuelco-{version}-1-") and ".pkg.tar" in f]
    check(f"aur: the package {packages}", len(packages) == 1)


def publishing(out, channels, zip_path, want_signature):
    """What only recipes about to be submitted must pass."""
    placeholders = []
    for folder, _, files in os.walk(channels):
        for name in files:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                placeholders += [f"{os.path.relpath(os.path.join(folder, name), out)}: {line.strip()}"
                                 for line in f if ".invalid" in line]
    check("publish: no placeholder address (.invalid) in any recipe; set cmake/public.cmake",
          not placeholders, "\n     " + "\n     ".join(placeholders))
    with open(os.path.join(out, "SHA256SUMS")) as f:
        sums = [line.split() for line in f if line.strip()]
    for digest, name in sums:
        path = os.path.join(out, name)
        check(f"publish: SHA256SUMS gives {name}'s hash", os.path.exists(path) and sha256(path) == digest,
              "missing" if not os.path.exists(path) else f"{digest}, the file's is {sha256(path)}")
    if want_signature:
        for name in release_zip.EXECUTABLES:
            try:
                ok, why = authenticode.signed(release_zip.get(zip_path, name)), ""
            except (ValueError, zipfile.BadZipFile) as e:
                ok, why = False, str(e)
            check(f"publish: the Windows executable {name} is signed", ok, why)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = {a for a in sys.argv[1:] if a.startswith("--")}
    if len(args) != 1 or not options <= {"--no-build", "--publish", "--signed"} or (
            "--signed" in options and "--publish" not in options):
        sys.exit("usage: check-channels.py OUTDIR [--no-build] [--publish [--signed]]")
    out = os.path.abspath(args[0])
    with open(os.path.join(out, "SHA256SUMS")) as f:
        version = re.search(r"  octovuelco-([0-9.]+)\.tar\.gz$", f.read(), re.M).group(1)
    print(f"version {version}")
    channels = os.path.join(out, "channels")
    zip_path = os.path.join(out, f"octovuelco-{version}-windows-x86_64.zip")
    tarball = os.path.join(out, f"octovuelco-{version}.tar.gz")
    work = tempfile.mkdtemp()
    os.chmod(work, 0o755)
    try:
        winget(os.path.join(channels, "winget"), version, zip_path)
        scoop(os.path.join(channels, "scoop", "bucket", "octovuelco.json"), version, zip_path)
        msys2(os.path.join(channels, "msys2", "mingw-w64-octovuelco", "PKGBUILD"), version, tarball, work,
              "--no-build" not in options)
        aur(os.path.join(channels, "aur", "octovuelco"), version, tarball, work, "--no-build" not in options)
        if "--publish" in options:
            publishing(out, channels, zip_path, "--signed" in options)
        elif any(".invalid" in open(os.path.join(d, f), encoding="utf-8").read()
                 for d, _, files in os.walk(channels) for f in files):
            print("note the recipes use the placeholder addresses (.invalid): accepted here, "
                  "refused with --publish")
    finally:
        shutil.rmtree(work)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
