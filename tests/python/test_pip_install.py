"""A fresh checkout installs with the README's command: pip builds the
package into a virtual environment that uses the system's NumPy and pandas."""

import shutil
import subprocess
import sys

from test_install import CHECKOUT, check_command, check_installed, clean_environment


def test_pip_installs_a_fresh_checkout_into_a_virtual_environment(tmp_path):
    checkout = tmp_path / "checkout"
    shutil.copytree(CHECKOUT / "src", checkout / "src")
    shutil.copytree(CHECKOUT / "python", checkout / "python",
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    shutil.copyfile(CHECKOUT / "CMakeLists.txt", checkout / "CMakeLists.txt")
    env = clean_environment()
    venv = tmp_path / ".venv"
    for command in ([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                    [str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                     "--quiet", "./python"]):
        done = subprocess.run(command, cwd=checkout, env=env, capture_output=True, text=True,
                              timeout=900)
        assert done.returncode == 0, done.stdout + done.stderr
    check_installed(venv / "bin" / "python", venv, tmp_path, env)
    (package,) = venv.glob("lib/python3*/site-packages/stormfit")
    check_command(venv / "bin" / "stormfit-grid", package, env)
