import os
import subprocess

CLI = os.environ.get("ORVANDEL_CLI", "orvandel")


def run_cli(*args, cwd=None, stdin=None, **options):
    return subprocess.run(
        [CLI, *args], cwd=cwd, input=stdin, capture_output=True, text=True, timeout=300, **options
    )


def write(folder, name, content):
    """Writes content (text as is, without newline translation) to folder/name."""
    path = folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    if isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content, newline="")
    return path
