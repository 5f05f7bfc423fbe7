"""The Python examples run: the script in examples/ writes the example
station's result file and a figure, and the README's example does what it
says."""

import shutil
import subprocess
import sys

from conftest import EXAMPLE_RESULT, EXAMPLE_STATION, EXAMPLES, readme_block

# The paragraph before the README's example of the package.
README_EXAMPLE_LEAD = "Then, from the checkout, `.venv/bin/python` fits the example station:"


def test_example_writes_the_result_file_and_a_figure(tmp_path):
    figure = tmp_path / "event.png"
    done = subprocess.run([sys.executable, str(EXAMPLES / "python_example.py"), str(figure)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "4711F_3.TXT").read_bytes() == EXAMPLE_RESULT.read_bytes()
    assert figure.read_bytes().startswith(b"\x89PNG\r\n\x1a\n") and figure.stat().st_size > 10000
    assert "event_number" in done.stdout


def run_readme_example(python, checkout, env=None):
    """Runs the README's example as written, from `checkout`; gives its
    output after checking the result file it wrote."""
    example = readme_block(README_EXAMPLE_LEAD)
    assert example.startswith("import stormfit\n") and len(example.splitlines()) == 5
    done = subprocess.run([str(python), "-c", example], cwd=checkout, env=env, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert (checkout / "4711F_3.TXT").read_bytes() == EXAMPLE_RESULT.read_bytes()
    return done.stdout


def test_readme_example_runs_as_written(tmp_path):
    (tmp_path / "examples").mkdir()
    shutil.copyfile(EXAMPLE_STATION, tmp_path / "examples" / EXAMPLE_STATION.name)
    output = run_readme_example(sys.executable, tmp_path)
    heading, first, *_ = output.splitlines()
    assert heading.split() == ["event_number", "centre", "dispersion", "duration", "peak"]
    assert first.split()[:2] == ["0", "1"] and len(output.splitlines()) == 6
