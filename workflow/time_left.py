"""The time a study has left, for its progress line."""

import json
import os


class TimeLeft:
    """The time a study has left, from the runs done in this start: each run to go is taken
    to last as long as the runs of its program done so far (on average; the runs of every
    program where none of its own is done), and the work to go is done at the pace the
    work done so far took. Runs complete before this start count neither way."""

    def __init__(self, results, planned):
        self.results = results
        self.walls = {}  # folder: wall seconds of a run done in this start
        self.planned = [(program, folder) for program, folder in planned
                        if not os.path.exists(os.path.join(results, folder, "provenance.json"))]

    def seconds(self, elapsed):
        """The time left in seconds, or None before a run is done or after the last."""
        by_program = {}
        to_go = []
        for program, folder in self.planned:
            if folder not in self.walls:
                try:
                    with open(os.path.join(self.results, folder, "provenance.json")) as f:
                        self.walls[folder] = float(json.load(f)["wall_seconds"])
                except (OSError, ValueError, KeyError, TypeError):
                    to_go.append(program)
                    continue
            by_program.setdefault(program, []).append(self.walls[folder])
        done = [wall for walls in by_program.values() for wall in walls]
        if not done or not to_go or sum(done) <= 0:
            return None
        mean = {program: sum(walls) / len(walls) for program, walls in by_program.items()}
        every = sum(done) / len(done)
        work = sum(mean.get(program, every) for program in to_go)
        return work * elapsed / sum(done)


def duration(seconds):
    """A time left as a person reads it: seconds under two minutes, else minutes, else hours."""
    if seconds < 120:
        return f"{seconds:.0f} s"
    if seconds < 7200:
        return f"{seconds / 60:.0f} min"
    return f"{seconds // 3600:.0f} h {seconds % 3600 / 60:.0f} min"
