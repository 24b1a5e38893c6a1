"""Runs the package's tests with pytest; exit 77 (a skip) with the reason when
pytest, PIL or numpy cannot be imported, so a missing one never passes."""

import importlib
import sys

missing = []
for name, package in (("pytest", "python3-pytest"), ("PIL", "python3-pil"), ("numpy", "python3-numpy")):
    try:
        importlib.import_module(name)
    except ImportError:
        missing.append(f"{name} ({package})")
if missing:
    print("python tests skipped: " + ", ".join(missing) + " not importable", flush=True)
    sys.exit(77)

import pytest  # noqa: E402

sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", *sys.argv[1:]]))
