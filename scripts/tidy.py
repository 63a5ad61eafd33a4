"""Runs clang-tidy with the checks in .clang-tidy over every C++ file the build compiles; any finding
fails the run. Called by scripts/tidy.sh, which documents its arguments.

A file is checked again only when its inputs changed since a clean result: its text, every header the
build's dependency file lists for it, its compile command, .clang-tidy and the clang-tidy version.
Clean results live beside ccache's cache, so they outlive the build folder and serve every clone of
the tree on this machine; a file with findings is never recorded.
"""

import argparse
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

# Since clang-tidy 21 the checks skip system headers; that makes it about three times faster than 16.
TIDY = "clang-tidy-22"
ROOT = Path(__file__).resolve().parent.parent
CHECKED = re.compile(rf"^{re.escape(str(ROOT))}/(src|tests|bench|tools)/")
# The build is GCC's: clang knows not every warning flag it passes. Its -Werror would turn clang's own
# warnings into errors that .clang-tidy cannot pass over; WarningsAsErrors makes the rest fail.
EXTRA_ARGS = ["--extra-arg=-Wno-unknown-warning-option", "--extra-arg=-Wno-error"]


def cache_folder() -> Path:
    if folder := os.environ.get("MORAVELLE_TIDY_CACHE"):
        return Path(folder)
    return Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "moravelle-tidy"


class InputDigests:
    """Digests of files' contents, each file read once however many sources include it."""

    def __init__(self) -> None:
        self.known: dict[str, str] = {}

    def __call__(self, path: str) -> str:
        if path not in self.known:
            with open(path, "rb") as file:
                self.known[path] = hashlib.file_digest(file, "sha256").hexdigest()
        return self.known[path]


def dependencies(entry: dict) -> list[str] | None:
    """The files the build's last compile of `entry` read, from its -MD output; None when there is none."""
    directory = entry["directory"]
    command = shlex.split(entry["command"])
    object_file = command[command.index("-o") + 1]
    try:
        with open(os.path.join(directory, f"{object_file}.d")) as file:
            text = file.read()
    except FileNotFoundError:
        return None
    names = re.split(r"(?<!\\)\s+", text.replace("\\\n", " "))
    # The first name is the object file the rule makes.
    return [os.path.normpath(os.path.join(directory, name.replace("\\ ", " "))) for name in names[1:] if name]


def shown(path: str) -> str:
    """A path as the key records it: relative inside the tree, so that another clone's key matches."""
    return path.removeprefix(f"{ROOT}/")


def input_key(entry: dict, common: str, digest: InputDigests) -> str | None:
    files = dependencies(entry)
    if files is None:
        return None
    key = hashlib.sha256(common.encode())
    key.update(entry["command"].replace(str(ROOT), "<tree>").encode())
    try:
        for path in files:
            key.update(f"\0{shown(path)}\0{digest(path)}".encode())
    except OSError:
        return None
    return key.hexdigest()


def common_inputs() -> str:
    version = subprocess.run([TIDY, "--version"], capture_output=True, text=True, check=True).stdout
    config = (ROOT / ".clang-tidy").read_text()
    arguments = shlex.join(EXTRA_ARGS).replace(str(ROOT), "<tree>")
    return "\0".join([version, config, arguments])


def check(database: Path, source: str) -> tuple[bool, str]:
    result = subprocess.run(
        [TIDY, "--quiet", f"-p={database}", *EXTRA_ARGS, source], capture_output=True, text=True
    )
    findings = re.search(r": (warning|error):", result.stdout) is not None
    return result.returncode == 0 and not findings, result.stdout + result.stderr


def prune(cache: Path, days: int = 30) -> None:
    """Forgets results no run has used for `days` days."""
    oldest = time.time() - days * 86400
    for entry in cache.iterdir():
        if entry.stat().st_mtime < oldest:
            entry.unlink(missing_ok=True)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--all", action="store_true", help="check every file, cached or not")
    options = parser.parse_args()
    build = (ROOT / options.build).resolve()

    compiled = json.loads((build / "compile_commands.json").read_text())
    entries = [entry for entry in compiled if CHECKED.match(entry["file"])]
    cache = cache_folder()
    cache.mkdir(parents=True, exist_ok=True)
    common = common_inputs()
    digest = InputDigests()
    keyed = [(entry["file"], input_key(entry, common, digest)) for entry in entries]
    stale = [(source, key) for source, key in keyed if options.all or key is None or not (cache / key).exists()]
    unchanged = len(entries) - len(stale)
    print(f"clang-tidy: {unchanged} of {len(entries)} files unchanged since a clean check", flush=True)

    for source, key in keyed:
        if key is not None and (cache / key).exists():
            (cache / key).touch()  # still in use: kept by the pruning below

    failed = 0
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        results = pool.map(lambda item: check(build, item[0]), stale)
        for done, ((source, key), (clean, output)) in enumerate(zip(stale, results), start=1):
            if clean:
                if key is not None:
                    (cache / key).touch()
            else:
                failed += 1
                print(f"clang-tidy: {shown(source)}\n{output}", flush=True)
            if done % 25 == 0:
                print(f"clang-tidy: {done} of {len(stale)} checked", flush=True)
    prune(cache)
    print(f"clang-tidy: checked {len(stale)} files, {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
