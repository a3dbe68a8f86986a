"""The real Client in a temporary home: it starts, makes its data folder and
log files, and ends with exit code 0 on SIGTERM.

SIGTERM is blocked before the program starts and sent at once: it stays
pending until the program takes it, so nothing here waits on time."""
import os
import pathlib
import signal
import subprocess
import sys
import tempfile


def main(client):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CONFIG_HOME=f"{home}/config")
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
        program = subprocess.Popen([client], env=env)
        program.send_signal(signal.SIGTERM)
        code = program.wait(timeout=60)
        data = pathlib.Path(home, "data", "Kestrel", "ZEL")
        failures = []
        if code != 0:
            failures.append(f"exit code {code}")
        for folder in ("log", "cookie", "Download", "Image"):
            if not (data / folder).is_dir():
                failures.append(f"no data folder {folder}")
        if not (data / "zel.ini").is_file():
            failures.append("no zel.ini: the main frame never saved its size")
        logs = [p for p in (data / "log").glob("ZEL*") if p.is_file() and not p.is_symlink()]
        if not logs or "SIGTERM: quitting." not in "".join(p.read_text() for p in logs):
            failures.append(f"no log file with the quit record: {logs}")
        for failure in failures:
            print("failed:", failure)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
