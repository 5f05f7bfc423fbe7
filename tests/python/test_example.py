"""The Python example runs: the example station's result file and a figure."""

import subprocess
import sys

from conftest import EXAMPLE_RESULT, EXAMPLES


def test_example_writes_the_result_file_and_a_figure(tmp_path):
    figure = tmp_path / "event.png"
    done = subprocess.run([sys.executable, str(EXAMPLES / "python_example.py"), str(figure)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "4711F_3.TXT").read_bytes() == EXAMPLE_RESULT.read_bytes()
    assert figure.read_bytes().startswith(b"\x89PNG\r\n\x1a\n") and figure.stat().st_size > 10000
    assert "event_number" in done.stdout
