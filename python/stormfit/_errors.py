"""The package's exceptions. Each carries the text the command-line tools
report for the same failure."""


class StormfitError(Exception):
    """A failure reported by stormfit; ``str()`` gives the tools' report."""

    def __init__(self, report, heading="", detail=""):
        super().__init__(report)
        self.report = report
        self.heading = heading
        self.detail = detail


class FileError(StormfitError):
    """An event or result file that cannot be opened, read or written.

    ``number`` is the failure number (6103 for an invalid value, ...),
    ``operation`` the operation ("READ", "OPEN", ...), ``file_name`` the file
    and ``reason`` the message naming record, columns and text.
    """

    def __init__(self, report, heading="", detail="", number=0, operation="", file_name="",
                 reason=""):
        super().__init__(report, heading, detail)
        self.number = number
        self.operation = operation
        self.file_name = file_name
        self.reason = reason


class FitError(StormfitError, ArithmeticError):
    """A fit whose arithmetic failed (an overflow, say): the interactive
    program would have stopped there. ``event`` is the event's number (from
    1) and ``source`` the event file, or "" for amounts given as an array."""

    def __init__(self, report, heading="", detail="", event=0, source=""):
        super().__init__(report, heading, detail)
        self.event = event
        self.source = source
